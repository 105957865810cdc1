// File upload: a multipart form post to the space's upload server.
#include "service/upload.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "http/transfer_client.h"
#include "platform/paths.h"
#include "service/endpoints.h"
#include "service/script_escape.h"
#include "service/service_client.h"
#include "text/gbk_text.h"

namespace corvane {

namespace {

// The delimiter after the file's bytes already carries the closing "--", and the
// "Upload" part follows it anyway; the service has always been sent the form like this.
constexpr std::string_view BODY_TAIL =
    "\r\n-----------------------------7de15037c013e--\r\n"
    "Content-Disposition: form-data; name=\"Upload\"\r\n"
    "\r\n"
    "Submit Query\r\n"
    "-----------------------------7de15037c013e--";

// The form's head: the file part's delimiter and header lines up to its content.
void append_body_head(std::string& body, std::string_view file_name) {
  body += "--";
  body += UPLOAD_BOUNDARY;
  body += "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"";
  body += upload_form_file_name(file_name);
  body += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
}

// Reads the whole stream onto the end of body: size_hint bytes into room made for them,
// then, only when more comes (a file that grew since its size was taken), in blocks.
bool append_stream(std::string& body, std::istream& in, std::size_t size_hint) {
  constexpr std::size_t BLOCK = 1 << 16;
  std::size_t at = body.size();
  std::size_t room = size_hint;
  while (room > 0 || in.peek() != std::char_traits<char>::eof()) {
    if (room == 0) room = BLOCK;
    body.resize(at + room);
    in.read(body.data() + at, static_cast<std::streamsize>(room));
    at += static_cast<std::size_t>(in.gcount());
    room = 0;
    if (!in) break;
  }
  body.resize(at);
  return !in.bad();
}

}  // namespace

std::string upload_form_file_name(std::string_view file_name) {
  // Byte by byte: none of the three can be the trail byte of a GBK character, and the
  // server splits the form at bytes, whatever a stray lead byte before them says.
  std::string out;
  out.reserve(file_name.size());
  for (char c : file_name) {
    if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (c == '"')
      out += "%22";
    else
      out += c;
  }
  return out;
}

std::string upload_body(std::string_view file_name, std::string_view content) {
  std::string body;
  body.reserve(content.size() + file_name.size() * 3 + 320);
  append_body_head(body, file_name);
  body += content;
  body += BODY_TAIL;
  return body;
}

std::string upload_body_of_file(std::string_view file_name, const std::string& gbk_path) {
  std::string body;
  const std::filesystem::path path = platform::native_path(gbk_path);
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) size = 0;
  // One allocation for the whole form, so the file's bytes are held once.
  body.reserve(static_cast<std::size_t>(size) + file_name.size() * 3 + 320);
  append_body_head(body, file_name);
  const std::size_t head = body.size();
  std::ifstream in(path, std::ios::binary);
  if (in && !append_stream(body, in, static_cast<std::size_t>(size)))
    body.resize(head);  // a read error: the content goes out empty, as for no file
  body += BODY_TAIL;
  return body;
}

std::string upload_address(std::string_view upload_server, std::string_view domain,
                           std::string_view upload_code, std::string_view account,
                           std::string_view file_name, std::string_view subdirectory_name) {
  std::string address = "http://cv-";
  address += upload_server;
  address += '.';
  address += domain;
  address += "/?p=03";
  address += upload_code;
  address += "0&ly=";
  address += account;
  address += '.';
  address += domain;
  address += "&m=15&f=";
  address += script_escape(file_name);
  address += "&l=";
  address += script_escape(subdirectory_name);
  address += "&t=";
  return address;
}

bool upload_succeeded(std::string_view answer) { return contains(answer, UPLOAD_SUCCESS); }

bool ServiceClient::upload_file(const std::string& file_path, const std::string& upload_code,
                                const TransferProgressCallback& progress, int32_t user_value,
                                const std::string& subdirectory_name,
                                const std::atomic<bool>* abort) {
  TransferClient transfer;
  const std::string file_name = platform::path_find_file_name(file_path);
  std::string body = upload_body_of_file(file_name, file_path);
  const std::string address =
      upload_address(upload_server.get(), SERVICE_DOMAIN(), upload_code, state_->account_name(),
                     file_name, subdirectory_name);
  // The session's proxy carries the upload like every other request of the session.
  if (!state_->proxy_address().empty()) transfer.set_proxy(state_->proxy_address(), "", "");
  if (!transfer.open("POST", address)) return false;
  transfer.set_abort_flag(abort);
  transfer.add_header("Content-Type", std::string(UPLOAD_CONTENT_TYPE));
  // A failed send leaves no answer, so the success text is missing and the result false.
  transfer.send(std::move(body), progress, user_value);
  return upload_succeeded(transfer.response_text(0));
}

}  // namespace corvane
