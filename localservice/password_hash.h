#pragma once
// Passwords as the database keeps them: Argon2id strings (libsodium's crypto_pwhash_str),
// never the password itself. The owner's password and the directories' access passwords
// are only ever compared, never shown back (the edit dialog shows "~~~~~~" in place of
// a directory's password), so nothing needs the plain text once it is stored.
//
// The cost is below libsodium's "interactive" level: 2 passes over 16 MiB. This service
// is a stand-in on the loopback whose tests log in hundreds of times on a small machine,
// side by side; the guessing limits (login_guard.h) keep online guessing slow, and the
// hashes still cost a stolen database's reader real work per guess.
#include <string>
#include <string_view>

namespace corvane::local {

inline constexpr unsigned long long PASSWORD_HASH_PASSES = 2;
inline constexpr std::size_t PASSWORD_HASH_MEMORY = 16u * 1024 * 1024;

// The stored form of a password; "" stays "" (a directory without a password). Throws
// std::runtime_error when the hash cannot be made (no memory): a password must never
// be stored in the clear, nor as "" (which would remove a directory's protection).
std::string hash_password(std::string_view password);

// Whether the given password is the one whose stored form this is. False for a stored
// form that is no hash.
bool password_matches(std::string_view stored, std::string_view given);

// Whether a stored value is a hash this service made (and not a password of an older
// database, kept in the clear).
bool is_password_hash(std::string_view stored);

}  // namespace corvane::local
