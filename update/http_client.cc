/*
 * Performs blocking HTTP GETs with libcurl, streaming each body frame to a caller-supplied sink.
 * One Transfer object is shared by three callbacks. The header callback tracks Content-Length and
 * resets on each new status line. The body callback records the status, stops non-2xx answers and
 * forwards frames. The progress callback aborts stalled transfers. http_get validates and builds
 * the header list, sets every option, runs the transfer and turns its outcome into a result.
 * Header validation, Content-Length parsing and status reasons are exported for callers.
 */
#include "update/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace update {
namespace {

// Frees the easy handle on every return path of http_get.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderSlist = std::unique_ptr<curl_slist, SlistDeleter>;

// std::ranges::equal also requires equal lengths.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Accepts the characters HTTP allows in a header-name token.
bool is_token_char(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// State shared by the callbacks for one curl_easy_perform; `sink` and `handle` are borrowed for
// its duration.
struct Transfer {
  const BodySink* sink = nullptr;
  CURL* handle = nullptr;
  ResponseHead head;
  std::optional<base::Error> sink_error;
  bool stopped_for_status = false;
  // Stall detection: the bytes received since window_start must reach one per second of it.
  std::chrono::seconds stall_timeout{};
  // window_start and bytes_at_window_start open a new window once a check passes; `stalled`
  // records an abort done by this check.
  std::chrono::steady_clock::time_point window_start;
  curl_off_t bytes_at_window_start = 0;
  bool stalled = false;
};

// Counts the bytes of headers and body alike, from the start of the request, so that a server
// that accepts the connection and then sends nothing stalls as well.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  // Within a window nothing is checked. When it ends, at least stall_timeout.count() bytes must
  // have arrived: with 30 s, 30 bytes; fewer aborts the transfer. A zero timeout opens a new
  // window on every call, so it never stalls.
  auto* transfer = static_cast<Transfer*>(user);
  curl_off_t header_bytes = 0;
  // The header size covers all headers received so far, including earlier answers.
  curl_easy_getinfo(transfer->handle, CURLINFO_HEADER_SIZE, &header_bytes);
  const curl_off_t total = received + header_bytes;
  const auto now = std::chrono::steady_clock::now();
  if (now - transfer->window_start < transfer->stall_timeout) return 0;
  if (total - transfer->bytes_at_window_start < static_cast<curl_off_t>(transfer->stall_timeout.count())) {
    transfer->stalled = true;
    return 1;  // aborts the transfer
  }
  transfer->window_start = now;
  transfer->bytes_at_window_start = total;
  return 0;
}

// libcurl calls this once per header line. A status line starts a new answer, so a redirect's
// Content-Length is not carried over.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->head = {};  // a new answer (after a redirect or an interim answer)
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos &&
             equals_ignoring_case(trim(line.substr(0, colon)), "content-length")) {
    // An unparsable length clears the announced length instead of failing.
    transfer->head.content_length = parse_content_length(trim(line.substr(colon + 1)));
  }
  // Returning the full size tells libcurl to continue.
  return size * count;
}

// Reads the status on every frame, so the sink always sees the current answer's status.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
  transfer->head.status = status;
  if (status < 200 || status > 299) {
    transfer->stopped_for_status = true;
    // Returning fewer bytes than given makes libcurl stop with a write error, which http_get
    // treats as normal when stopped_for_status is set.
    return 0;  // the body of a failed answer is not wanted
  }
  auto written = (*transfer->sink)(
      transfer->head, std::span(reinterpret_cast<const std::uint8_t*>(data), size * count));
  if (!written) {
    transfer->sink_error = written.error();
    return 0;
  }
  return size * count;
}

// curl_global_init is not thread-safe, so it runs exactly once across threads.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string updater_user_agent() { return "qorval-updater/" QORVAL_UPDATER_VERSION; }

// Names must be non-empty tokens. Values may hold tab and bytes of 0x80 and above, but no other
// control byte and no DEL.
base::Result<void> validate_header(std::string_view name, std::string_view value) {
  if (name.empty() || !std::ranges::all_of(name, [](char c) { return is_token_char(static_cast<unsigned char>(c)); })) {
    return base::fail("invalid HTTP header name");
  }
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return base::fail("failed to parse header value");
  }
  return {};
}

bool has_header(const HeaderList& headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const auto& header) { return equals_ignoring_case(header.first, name); });
}

// Any space or control byte fails, so callers trim first. One leading "+" is allowed, then only
// digits. The guard fails before number * 10 + digit could pass UINT64_MAX, so
// "18446744073709551616" gives nullopt and "+42" gives 42.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (!std::ranges::all_of(value, [](char c) { return c > 0x20 && c < 0x7f; })) return std::nullopt;
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

// Linear search over a fixed table; unknown codes get a generic reason.
std::string status_text(long status) {
  static constexpr std::pair<long, const char*> reasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
      {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"},
      {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
      {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"},
      {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
      {413, "Payload Too Large"}, {414, "URI Too Long"}, {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
      {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
      {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
      {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"},
      {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
      {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
      {508, "Loop Detected"}, {510, "Not Extended"},
      {511, "Network Authentication Required"}};
  for (const auto& [code, reason] : reasons) {
    if (code == status) return std::to_string(status) + " " + reason;
  }
  return std::to_string(status) + " <unknown status code>";
}

base::Result<ResponseHead> http_get(const std::string& url, const RequestSettings& settings,
                                    const BodySink& sink, bool* answer_started) {
  // Cleared first, so early returns leave it false.
  if (answer_started != nullptr) *answer_started = false;
  init_curl_once();
  EasyHandle handle(curl_easy_init());
  if (!handle) return base::fail("failed to create the HTTP client");
  CURL* curl = handle.get();

  HeaderSlist header_list;
  for (const auto& [name, value] : settings.headers) {
    if (auto valid = validate_header(name, value); !valid) return std::unexpected(valid.error());
    // A "Name;" line is libcurl's form for sending a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // On failure the old list stays owned and is freed on return. On success, `release` keeps the
    // old head from being freed before ownership moves to the returned head.
    curl_slist* appended = curl_slist_append(header_list.get(), line.c_str());
    if (appended == nullptr) return base::fail("failed to create the HTTP client");
    (void)header_list.release();
    header_list.reset(appended);
  }

  // The first stall window starts before connecting, so a silent connect or handshake counts too.
  Transfer transfer{.sink = &sink, .handle = curl, .stall_timeout = settings.stall_timeout,
                    .window_start = std::chrono::steady_clock::now()};
  char error_buffer[CURL_ERROR_SIZE] = {};
  // The first request may use http or https; redirects are held to https unless insecure transport
  // is allowed.
  const char* protocols = settings.allow_insecure_redirects ? "http,https" : "https";

  // && stops at the first option that fails.
  bool configured =
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_USERAGENT, updater_user_agent().c_str()) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, settings.accept_invalid_certs ? 0L : 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, settings.accept_invalid_hostnames ? 0L : 2L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
  if (configured && settings.timeout) {
    // Clamped to at least 1 ms, because 0 means no timeout to libcurl.
    configured = curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                                  static_cast<long>(std::max<std::int64_t>(1, settings.timeout->count()))) == CURLE_OK;
  }
  // no_proxy wins over a given proxy. An empty proxy and NOPROXY "*" disable proxying, including
  // proxies from the environment.
  if (configured && settings.no_proxy) {
    configured = curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK &&
                 curl_easy_setopt(curl, CURLOPT_NOPROXY, "*") == CURLE_OK;
  } else if (configured && settings.proxy) {
    configured = curl_easy_setopt(curl, CURLOPT_PROXY, settings.proxy->c_str()) == CURLE_OK;
  }
  if (!configured) {
    return base::fail(error_buffer[0] != '\0' ? error_buffer : "failed to create the HTTP client");
  }

  const CURLcode code = curl_easy_perform(curl);
  // A sink error outranks libcurl's code, which is only the write error it caused.
  if (transfer.sink_error) return std::unexpected(*transfer.sink_error);
  // A write error from the deliberate stop on a non-2xx answer is a success that returns the head
  // with that status.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stopped_for_status)) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // True when the failure came after a 2xx answer had begun.
    if (answer_started != nullptr) *answer_started = status >= 200 && status <= 299;
    std::string detail = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    // Replaces libcurl's callback-abort text with the stall reason.
    if (transfer.stalled) {
      detail = "the transfer stalled: less than one byte per second for " +
               std::to_string(transfer.stall_timeout.count()) + " seconds";
    }
    return base::fail("error sending request for url (" + url + "): " + detail);
  }
  // Read again because on_body is never called for an empty body.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.head.status);
  return transfer.head;
}

}  // namespace update
