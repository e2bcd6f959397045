#pragma once

#include <fcgiapp.h>

#include <chrono>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

// The one owner of an accepted FastCGI request while it is served: its
// output and error streams, and their end. The request's thread writes the
// answer and its log lines through Out and Err; the request's watchdog may
// write the deadline's answer through the same streams and then end the
// answer, while the request's thread is still at work. Every write and the
// end take the exchange's lock, so the two never use libfcgi's streams at
// once; a writer that cannot have the lock within kWriteWait (the other one
// is blocked writing to a web server that does not read) fails its write.
// Once the answer is ended, writes fail and the web server has the whole
// answer. Not copyable; must outlive every thread that writes through it.
class TFastCgiExchange {
public:
  // How long a write waits for the other writer.
  static constexpr std::chrono::seconds kWriteWait{2};

  explicit TFastCgiExchange(FCGX_Request& request);
  TFastCgiExchange(const TFastCgiExchange&) = delete;
  TFastCgiExchange& operator=(const TFastCgiExchange&) = delete;

  std::ostream& Out() { return out_; }
  std::ostream& Err() { return err_; }

  // The request's parameter `name`; empty when the web server did not pass
  // it. Only while the request is served.
  std::string Param(const char* name) const;

  // Ends the answer: the web server is told the request is complete (its
  // FastCGI end-of-request record, and the end of the connection unless the
  // web server keeps it), so that it sends what it has to the client now.
  // Later writes fail. Any thread; a second call does nothing.
  void EndAnswer();

  // Ends the answer if need be and frees what libfcgi holds of the request,
  // ready for the next accept. Only on the request's thread, once no other
  // thread writes.
  void Finish();

private:
  class Buffer : public std::streambuf {
  public:
    Buffer(TFastCgiExchange& exchange, FCGX_Stream* stream) : exchange_(exchange), stream_(stream) {}

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    TFastCgiExchange& exchange_;
    FCGX_Stream* stream_;
  };

  FCGX_Request& request_;
  std::timed_mutex mutex_;
  bool ended_ = false;
  Buffer outBuffer_;
  Buffer errBuffer_;
  std::ostream out_;
  std::ostream err_;
};
