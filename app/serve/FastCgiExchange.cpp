#include "app/serve/FastCgiExchange.h"

#include <sys/socket.h>

#include <algorithm>

TFastCgiExchange::TFastCgiExchange(FCGX_Request& request)
    : request_(request),
      outBuffer_(*this, request.out),
      errBuffer_(*this, request.err),
      out_(&outBuffer_),
      err_(&errBuffer_) {}

std::string TFastCgiExchange::Param(const char* name) const {
  const char* value = FCGX_GetParam(name, request_.envp);
  return value ? value : "";
}

void TFastCgiExchange::EndAnswer() {
  const std::unique_lock lock(mutex_, kWriteWait);
  if (!lock.owns_lock() || ended_) return;
  ended_ = true;
  FCGX_FClose(request_.err);
  FCGX_FClose(request_.out);
  // A web server that did not ask to keep the connection (nginx by default)
  // waits for its end, as the protocol has the application close it; the
  // descriptor itself is closed when the request is finished.
  if (!request_.keepConnection) shutdown(request_.ipcFd, SHUT_RDWR);
}

void TFastCgiExchange::Finish() {
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  FCGX_Finish_r(&request_);
}

TFastCgiExchange::Buffer::int_type TFastCgiExchange::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

// A stream whose client has gone fails every write; the answer's writer
// then gives up on it.
std::streamsize TFastCgiExchange::Buffer::xsputn(const char* s, std::streamsize n) {
  const std::unique_lock lock(exchange_.mutex_, kWriteWait);
  if (!lock.owns_lock() || exchange_.ended_) return 0;
  std::streamsize put = 0;
  while (put < n) {
    const int chunk = static_cast<int>(std::min<std::streamsize>(n - put, 1 << 30));
    if (FCGX_PutStr(s + put, chunk, stream_) != chunk) return put;
    put += chunk;
  }
  return put;
}

int TFastCgiExchange::Buffer::sync() {
  const std::unique_lock lock(exchange_.mutex_, kWriteWait);
  if (!lock.owns_lock() || exchange_.ended_) return -1;
  return FCGX_FFlush(stream_) == 0 ? 0 : -1;
}
