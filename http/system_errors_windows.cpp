/*
 * Turns a Windows error code from WinInet, WinHttp or Winsock into a TransportError and a short
 * text, and reads the status code from an HTTP status line. system_error_detail keeps its own
 * texts but asks transport_error_of_system for the certificate group, so a code added to the tls
 * cases there also gets the TLS text.
 */
#include "http/system_errors_windows.h"

namespace corvane {

namespace {

// The numbers both libraries use (wininet.h, winhttp.h); spelt out here so that this
// file needs neither header.
enum : unsigned long {
  TIMEOUT = 12002,
  NAME_NOT_RESOLVED = 12007,
  OPERATION_CANCELLED = 12017,
  INCORRECT_HANDLE_STATE = 12019,
  CANNOT_CONNECT = 12029,
  CONNECTION_ABORTED = 12030,
  CONNECTION_RESET = 12031,
  SEC_CERT_DATE_INVALID = 12037,
  SEC_CERT_CN_INVALID = 12038,
  CLIENT_AUTH_CERT_NEEDED = 12044,
  INVALID_CA = 12045,
  INVALID_URL = 12005,
  UNRECOGNIZED_SCHEME = 12006,
  INVALID_SERVER_RESPONSE = 12152,
  SECURE_FAILURE = 12175,
  SEC_CERT_ERRORS = 12055,
  SEC_CERT_REV_FAILED = 12057,
  SEC_CERT_REVOKED = 12170,
  SEC_INVALID_CERT = 12169,
  HEADER_NOT_FOUND = 12150,
  REDIRECT_FAILED = 12156,
  // Winsock's own codes, which some implementations (Wine's) pass on unchanged.
  WSA_CONNECTION_ABORTED = 10053,
  WSA_CONNECTION_RESET = 10054,
  WSA_TIMED_OUT = 10060,
  WSA_CONNECTION_REFUSED = 10061,
};

}  // namespace

// Codes that have a text below but no group of their own here, such as INCORRECT_HANDLE_STATE,
// HEADER_NOT_FOUND and REDIRECT_FAILED, fall to other.
TransportError transport_error_of_system(unsigned long code) {
  switch (code) {
    case 0:
      return TransportError::none;
    case INVALID_URL:
    case UNRECOGNIZED_SCHEME:
      return TransportError::bad_address;
    case NAME_NOT_RESOLVED:
      return TransportError::dns;
    case CANNOT_CONNECT:
    case WSA_CONNECTION_REFUSED:
      return TransportError::connection_refused;
    case TIMEOUT:
    case WSA_TIMED_OUT:
      return TransportError::timeout;
    case SEC_CERT_DATE_INVALID:
    case SEC_CERT_CN_INVALID:
    case CLIENT_AUTH_CERT_NEEDED:
    case INVALID_CA:
    case SECURE_FAILURE:
    case SEC_CERT_ERRORS:
    case SEC_CERT_REV_FAILED:
    case SEC_CERT_REVOKED:
    case SEC_INVALID_CERT:
      return TransportError::tls;
    case CONNECTION_ABORTED:
    case CONNECTION_RESET:
    case INVALID_SERVER_RESPONSE:
    case WSA_CONNECTION_ABORTED:
    case WSA_CONNECTION_RESET:
      return TransportError::reset;
    case OPERATION_CANCELLED:
      return TransportError::cancelled;
    default:
      return TransportError::other;
  }
}

std::string system_error_detail(unsigned long code) {
  switch (code) {
    case INVALID_URL:
    case UNRECOGNIZED_SCHEME:
      return "bad address";
    case NAME_NOT_RESOLVED:
      return "host name not resolved";
    case CANNOT_CONNECT:
    case WSA_CONNECTION_REFUSED:
      return "connection refused";
    case TIMEOUT:
    case WSA_TIMED_OUT:
      return "time-out";
    case CONNECTION_ABORTED:
    case CONNECTION_RESET:
    case WSA_CONNECTION_ABORTED:
    case WSA_CONNECTION_RESET:
      return "connection reset";
    // Counted as a reset by transport_error_of_system, but given its own text here.
    case INVALID_SERVER_RESPONSE:
      return "invalid answer";
    case OPERATION_CANCELLED:
      return "cancelled";
    case INCORRECT_HANDLE_STATE:
      return "request not in a state for this";
    case HEADER_NOT_FOUND:
      return "header not found";
    case REDIRECT_FAILED:
      return "redirect failed";
    default:
      break;
  }
  // The nine certificate and secure-channel codes share one text; any other code shows its number,
  // so 0 gives "error 0".
  if (transport_error_of_system(code) == TransportError::tls) return "TLS handshake or certificate failed";
  return "error " + std::to_string(code);
}

// Example: "HTTP/1.1 404 Not Found" has its first space at 8, the loop reads 4, 0, 4 and returns
// 404; "HTTP/1.1 20" runs out after two digits and gives 0, as does a non-digit among the three.
long status_code_of_line(std::string_view status_line) {
  if (!status_line.starts_with("HTTP/")) return 0;
  auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  int digits = 0;
  // Characters after the third digit are not checked, so "HTTP/1.1 2000" gives 200.
  for (std::size_t i = space + 1; i < status_line.size() && digits < 3; ++i, ++digits) {
    char c = status_line[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return digits == 3 ? code : 0;
}

}  // namespace corvane
