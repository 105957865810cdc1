#pragma once
// The bash and zsh completion scripts and the manual page of corvane-cli, written from
// the same tables as its --help: the commands (commands()) and the global options
// (settings()). The build runs the hidden options below and installs what they print.
//
//   corvane-cli --generate-completion bash|zsh
//   corvane-cli --generate-man

namespace corvane::cli {

// When argv asks for one of the documents: prints it on standard output, sets status
// (EXIT_OK, or EXIT_USAGE for an unknown shell) and returns true. False otherwise.
bool generate_docs_if_asked(int argc, char** argv, int& status);

}  // namespace corvane::cli
