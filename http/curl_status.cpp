/*
 * Turns libcurl results into the transport records shared by the page fetcher and the transfer
 * client. transport_status_of builds on transport_error_of's mapping, and status_of_line reads a
 * status code from a header line.
 */
#include "http/curl_status.h"

namespace corvane {

// Groups codes by cause: the TLS and certificate codes give tls; send or receive failures, an
// empty reply and a short body give reset. Every code not listed here gives other.
TransportError transport_error_of(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return TransportError::none;
    case CURLE_URL_MALFORMAT:
      return TransportError::bad_address;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportError::dns;
    case CURLE_COULDNT_CONNECT:
      return TransportError::connection_refused;
    case CURLE_OPERATION_TIMEDOUT:
      return TransportError::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return TransportError::tls;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return TransportError::reset;
    default:
      return TransportError::other;
  }
}

TransportStatus transport_status_of(CURLcode code, long http_status) {
  TransportStatus status;
  status.error = transport_error_of(code);
  status.http_status = http_status;
  // libcurl's own text wins over the HTTP status. With CURLE_OK, 404 gives "HTTP 404", while 200
  // or 302 leaves detail empty.
  if (code != CURLE_OK)
    status.detail = curl_easy_strerror(code);
  else if (http_status >= 400)
    status.detail = "HTTP " + std::to_string(http_status);
  return status;
}

long status_of_line(std::string_view status_line) {
  if (!status_line.starts_with("HTTP/")) return 0;
  auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  int digits = 0;
  // Reads only the three characters after the first space, and each must be a digit: "HTTP/2 301
  // Moved" gives 301, while "HTTP/1.1 20" stops at two digits and gives 0.
  for (std::size_t i = space + 1; i < status_line.size() && digits < 3; ++i, ++digits) {
    char c = status_line[i];
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return digits == 3 ? code : 0;
}

}  // namespace corvane
