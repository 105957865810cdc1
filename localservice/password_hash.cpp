/*
 * Turns passwords into libsodium Argon2id strings and checks given passwords against them. An
 * empty password maps to an empty stored form, and a stored value counts as a hash only when it
 * starts with the Argon2id prefix. Hashing and checking both start libsodium first, and that start
 * throws std::runtime_error when it fails.
 */
#include "localservice/password_hash.h"

#include <sodium.h>

#include <stdexcept>

namespace corvane::local {

namespace {

constexpr std::string_view HASH_PREFIX = "$argon2id$";

void start_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

std::string hash_password(std::string_view password) {
  if (password.empty()) return {};
  start_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), PASSWORD_HASH_PASSES,
                            PASSWORD_HASH_MEMORY, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("cannot hash a password");
  return out;
}

bool password_matches(std::string_view stored, std::string_view given) {
  // The verifier needs the string to fit in crypto_pwhash_STRBYTES with its terminating NUL, so
  // anything of that length or longer is refused before the copy.
  if (!is_password_hash(stored) || stored.size() >= crypto_pwhash_STRBYTES) return false;
  start_sodium();
  const std::string terminated(stored);  // the verifier reads up to a NUL
  return crypto_pwhash_str_verify(terminated.c_str(), given.data(), given.size()) == 0;
}

bool is_password_hash(std::string_view stored) { return stored.starts_with(HASH_PREFIX); }

}  // namespace corvane::local
