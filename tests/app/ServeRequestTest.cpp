#include "app/serve/ServeRequest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "app/http/CgiAnswer.h"
#include "support/TestPasswords.h"

namespace probe {

// An exception type of our own, to see its demangled name on the error page.
class ConnectionRefused : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace probe

namespace {

// A module with the service's table whose actions are given by each test.
// It counts its live instances and lets an action see its own state.
class ProbeModule : public TWebModule {
public:
  using Action = std::function<void(ProbeModule&, TWebRequest&, TWebResponse&, bool&)>;

  explicit ProbeModule(Action tonnage, Action containers = {}) {
    ++live;
    ++created;
    actions_ = {
        {"Toneladas", "/T", true, Bind(std::move(tonnage))},
        {"Contenedores", "/C", false, Bind(std::move(containers))},
    };
  }
  ~ProbeModule() override { --live; }

  const std::vector<TWebActionItem>& Actions() const override { return actions_; }

  static inline int live = 0;
  static inline int created = 0;
  std::vector<std::string> filed;  // empty in a fresh module

private:
  decltype(TWebActionItem::OnAction) Bind(Action action) {
    if (!action) return {};
    return [this, action](TWebRequest& request, TWebResponse& response, bool& handled) {
      action(*this, request, response, handled);
    };
  }

  std::vector<TWebActionItem> actions_;
};

class ServeRequestTest : public testing::Test {
protected:
  void SetUp() override {
    ProbeModule::live = 0;
    ProbeModule::created = 0;
  }

  static WebModuleFactory Factory(ProbeModule::Action tonnage, ProbeModule::Action containers = {}) {
    return [tonnage, containers] { return std::make_unique<ProbeModule>(tonnage, containers); };
  }

  std::string Serve(TWebRequest request, const WebModuleFactory& factory) {
    std::ostringstream out;
    EXPECT_EQ(ServeRequest(request, factory, out), 0);
    EXPECT_EQ(ProbeModule::live, 0) << "the module outlives the call";
    return out.str();
  }
};

void AnswerXml(ProbeModule&, TWebRequest& request, TWebResponse& response, bool& handled) {
  EXPECT_TRUE(handled);
  response.Content = "<r meses=\"" + request.QueryFields.Values("meses") + "\">Espa\xC3\xB1" "a</r>";
  response.ContentType = "text/xml";
}

void Unreachable(ProbeModule&, TWebRequest&, TWebResponse&, bool&) { ADD_FAILURE() << "wrong action ran"; }

TEST_F(ServeRequestTest, TheChosenActionsContentIsTheSuccessAnswer) {
  const std::string answer = Serve(TWebRequest("meses=3", "/c", "HTTP/1.1", "GET"), Factory(Unreachable, AnswerXml));
  EXPECT_EQ(answer,
            "Status: 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 23\r\nContent:\r\n\r\n"
            "<r meses=\"3\">Espa\xF1" "a</r>");
}

TEST_F(ServeRequestTest, WithoutServerProtocolOnlyTheBodyIsWritten) {
  const std::string answer = Serve(TWebRequest("meses=1", "/T", "", "GET"), Factory(AnswerXml, Unreachable));
  EXPECT_EQ(answer, "<r meses=\"1\">Espa\xF1" "a</r>");
}

TEST_F(ServeRequestTest, AContentTypeLeftUnsetIsTextHtml) {
  const auto setContentOnly = [](ProbeModule&, TWebRequest&, TWebResponse& response, bool&) {
    response.Content = "x";
  };
  EXPECT_EQ(Serve(TWebRequest("", "/T", "HTTP/1.1", "GET"), Factory(setContentOnly)),
            SuccessAnswer("HTTP/1.1", "text/html", "x"));
}

TEST_F(ServeRequestTest, EachRequestGetsAFreshModule) {
  const auto fileOnce = [](ProbeModule& module, TWebRequest&, TWebResponse& response, bool&) {
    EXPECT_TRUE(module.filed.empty()) << "the module carries state from an earlier request";
    module.filed.push_back("ENT");
    response.Content = "ok";
  };
  const WebModuleFactory factory = Factory(fileOnce);
  Serve(TWebRequest("", "/T", "HTTP/1.1", "GET"), factory);
  Serve(TWebRequest("", "/T", "HTTP/1.1", "GET"), factory);
  EXPECT_EQ(ProbeModule::created, 2);
}

struct ActionErrorCase {
  const char* rule;
  ProbeModule::Action action;
  const char* message;
};

const ActionErrorCase kActionErrors[] = {
    {"a standard exception gives its message",
     [](ProbeModule&, TWebRequest&, TWebResponse&, bool&) { throw probe::ConnectionRefused("No hay consulta <Cons>"); },
     "No hay consulta <Cons>"},
    {"any other exception is an unknown error",
     [](ProbeModule&, TWebRequest&, TWebResponse&, bool&) { throw 42; }, "Unknown error"},
    {"content set before the failure is not sent",
     [](ProbeModule&, TWebRequest&, TWebResponse& response, bool&) {
       response.Content = "<parcial/>";
       throw std::out_of_range("fuera de rango");
     },
     "fuera de rango"},
};

TEST_F(ServeRequestTest, AnErrorInTheActionGivesTheActionErrorAnswer) {
  for (const ActionErrorCase& c : kActionErrors) {
    for (const char* protocol : {"HTTP/1.1", ""}) {
      const std::string answer = Serve(TWebRequest("", "/<X>", protocol, "GET"), Factory(c.action));
      EXPECT_EQ(answer, ActionErrorAnswer(protocol, c.message, "/<X>")) << c.rule << ", protocol \"" << protocol << "\"";
    }
  }
}

struct ServerErrorCase {
  const char* rule;
  WebModuleFactory factory;
  const char* className;
  const char* message;
};

const ServerErrorCase kServerErrors[] = {
    {"a failing module creation names the exception's class",
     [] () -> std::unique_ptr<TWebModule> { throw probe::ConnectionRefused("sin red"); },
     "probe::ConnectionRefused", "sin red"},
    {"a non-standard exception is an unknown error",
     [] () -> std::unique_ptr<TWebModule> { throw "texto"; }, "Exception", "Unknown error"},
    {"a factory that gives no module is an error",
     [] () -> std::unique_ptr<TWebModule> { return nullptr; }, "std::logic_error",
     "The web module factory gave no module"},
    {"an action without a handler is an error",
     [] () -> std::unique_ptr<TWebModule> { return std::make_unique<ProbeModule>(nullptr); }, "std::logic_error",
     "The action \"Toneladas\" has no handler"},
};

TEST_F(ServeRequestTest, AnErrorOutsideTheActionGivesTheServerErrorAnswer) {
  for (const ServerErrorCase& c : kServerErrors) {
    const std::string answer = Serve(TWebRequest("", "/T", "HTTP/1.1", "GET"), c.factory);
    EXPECT_EQ(answer, ServerErrorAnswer("HTTP/1.1", c.className, c.message)) << c.rule;
  }
}

class EmptyTableModule : public TWebModule {
public:
  const std::vector<TWebActionItem>& Actions() const override { return actions_; }

private:
  std::vector<TWebActionItem> actions_;
};

TEST_F(ServeRequestTest, APathNoActionAnswersGivesTheServerErrorAnswer) {
  const std::string answer = Serve(TWebRequest("", "/T", "HTTP/1.1", "GET"),
                                   [] { return std::make_unique<EmptyTableModule>(); });
  EXPECT_EQ(answer.rfind("Status: 500 No action answers the path \"/T\"", 0), 0u) << answer;
  EXPECT_NE(answer.find("<p>Exception class: std::runtime_error</p>"), std::string::npos) << answer;
}

// A stream whose every write fails, like a standard output the web server
// has closed.
class RefusingBuffer : public std::streambuf {
protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST_F(ServeRequestTest, AFailedWriteIsReportedByTheResult) {
  RefusingBuffer buffer;
  std::ostream out(&buffer);
  TWebRequest request("", "/T", "HTTP/1.1", "GET");
  EXPECT_NE(ServeRequest(request, Factory(AnswerXml), out), 0);

  out.clear();
  out.exceptions(std::ios_base::badbit);
  EXPECT_NE(ServeRequest(request, Factory(AnswerXml), out), 0);
  EXPECT_EQ(ProbeModule::live, 0);
}

// A module whose tonnage action fails with a coded error, as a data-layer
// error does.
class CodedErrorModule : public ProbeModule {
public:
  CodedErrorModule()
      : ProbeModule([](ProbeModule&, TWebRequest&, TWebResponse&, bool&) {
          std::string shouted = kTestPassword;
          for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          throw std::runtime_error(std::string("refused by ") + kTestPassword + "\r\nsecond line, " + shouted);
        }) {}
  std::string ErrorCode(const std::exception&) const override { return "08S01"; }
  bool FromDriver(const std::exception&) const override { return true; }
};

// An action that raises `message`, as a driver's error or one of the
// service's own.
class RaisingModule : public ProbeModule {
public:
  RaisingModule(std::string message, bool fromDriver)
      : ProbeModule([message](ProbeModule&, TWebRequest&, TWebResponse&, bool&) {
          throw std::runtime_error(message);
        }),
        fromDriver_(fromDriver) {}
  bool FromDriver(const std::exception&) const override { return fromDriver_; }

private:
  bool fromDriver_;
};

struct FailureLogCase {
  const char* rule;
  WebModuleFactory factory;
  bool generic;
  const char* logged;   // what the log line holds after the time stamp
  const char* hidden;   // what the page must not show
};

TEST_F(ServeRequestTest, EveryFailureLeavesOneLineInTheErrorLog) {
  const FailureLogCase cases[] = {
      {"an action error with its code, the secret masked, on one line",
       [] { return std::make_unique<CodedErrorModule>(); }, false,
       " wsxmldorvik: 500 service error: GET /T?desde=2019&x=%0A: refused by ***  second line, *** (SQLSTATE 08S01)\n", kTestPassword},
      {"an error outside the action",
       [] () -> std::unique_ptr<TWebModule> { throw std::runtime_error("settings unreadable"); }, false,
       " wsxmldorvik: 500 service error: GET /T?desde=2019&x=%0A: settings unreadable\n", nullptr},
      {"generic pages keep the whole message in the log only",
       [] { return std::make_unique<CodedErrorModule>(); }, true,
       " wsxmldorvik: 500 service error: GET /T?desde=2019&x=%0A: refused by ***  second line, *** (SQLSTATE 08S01)\n", "refused"},
      {"a generic server error names no class",
       [] () -> std::unique_ptr<TWebModule> { throw probe::ConnectionRefused("host db1:5432 down"); }, true,
       " wsxmldorvik: 500 service error: GET /T?desde=2019&x=%0A: host db1:5432 down\n", "db1"},
  };
  for (const FailureLogCase& c : cases) {
    std::ostringstream out;
    std::ostringstream log;
    TRequestOptions options;
    options.Reporting.ErrorLog = &log;
    options.Reporting.GenericErrors = c.generic;
    options.Reporting.Secret = kTestPassword;
    TWebRequest request("desde=2019&x=%0A", "/T", "HTTP/1.1", "GET");
    EXPECT_EQ(ServeRequest(request, c.factory, out, options), 0);
    const std::string line = log.str();
    ASSERT_GT(line.size(), 20u) << c.rule;
    EXPECT_EQ(line.substr(20), c.logged) << c.rule;
    EXPECT_EQ(line[4], '-') << c.rule << ": " << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << c.rule;
    EXPECT_NE(out.str().find("500"), std::string::npos) << c.rule;
    if (c.hidden) {
      EXPECT_EQ(out.str().find(c.hidden), std::string::npos) << c.rule << ": " << out.str();
    }
    if (c.generic) {
      EXPECT_NE(out.str().find(kGenericErrorMessage), std::string::npos) << c.rule;
    }
  }
}

struct MaskingCase {
  const char* rule;
  const char* secret;
  const char* message;
  bool fromDriver;
  const char* logged;  // the log line after the time stamp
  bool pageShowsMessage;
};

TEST_F(ServeRequestTest, TheLogMasksOnlyWhatCameFromTheDriverOrTheRequestAndNoPageHoldsTheSecret) {
  const MaskingCase cases[] = {
      {"the service's own words stay whole, however short the password", "re",
       "The request parameter meses is missing", false,
       " wsxmldorvik: 500 service error: GET /T?meses=***: The request parameter meses is missing\n", false},
      {"a driver's message is masked in the log and not shown", "password",
       "[28P01] password authentication failed", true,
       " wsxmldorvik: 500 service error: GET /T?meses=re: [28P01] *** authentication failed\n", false},
      {"a message the password is not in is shown", "s3cr3t", "could not connect to server", true,
       " wsxmldorvik: 500 service error: GET /T?meses=re: could not connect to server\n", true},
  };
  for (const MaskingCase& c : cases) {
    std::ostringstream out;
    std::ostringstream log;
    TRequestOptions options;
    options.Reporting.ErrorLog = &log;
    options.Reporting.Secret = c.secret;
    TWebRequest request("meses=re", "/T", "HTTP/1.1", "GET");
    const WebModuleFactory factory = [&c] { return std::make_unique<RaisingModule>(c.message, c.fromDriver); };
    EXPECT_EQ(ServeRequest(request, factory, out, options), 0);
    ASSERT_GT(log.str().size(), 20u) << c.rule;
    EXPECT_EQ(log.str().substr(20), c.logged) << c.rule;
    EXPECT_EQ(out.str().find(c.message) != std::string::npos, c.pageShowsMessage) << c.rule << ": " << out.str();
    EXPECT_EQ(out.str().find(kGenericErrorMessage) != std::string::npos, !c.pageShowsMessage) << c.rule;
  }
}

// A module that says every error of its actions is the client's.
class ClientFaultModule : public RaisingModule {
public:
  using RaisingModule::RaisingModule;
  bool FromClient(const std::exception&) const override { return true; }
};

struct FailureClassCase {
  const char* rule;
  WebModuleFactory factory;
  const char* logged;  // the start of the log line after the time stamp; empty: no line
  int status;
  EFailureClass failure;
  const char* refusal;
};

TEST_F(ServeRequestTest, TheLogLineAndTheMetricsTellTheClientsFailuresFromTheServicesWithTheSameAnswer) {
  const FailureClassCase cases[] = {
      {"an error the module says is the client's",
       [] { return std::make_unique<ClientFaultModule>("The request parameter meses is missing", false); },
       " wsxmldorvik: 500 client error: GET /T?meses=1: The request parameter meses is missing", 500,
       EFailureClass::kClient, ""},
      {"any other error of an action", [] { return std::make_unique<RaisingModule>("server gone", true); },
       " wsxmldorvik: 500 service error: GET /T?meses=1: server gone", 500, EFailureClass::kService, ""},
      {"an error outside the action", []() -> std::unique_ptr<TWebModule> { throw std::runtime_error("settings"); },
       " wsxmldorvik: 500 service error: GET /T?meses=1: settings", 500, EFailureClass::kService, ""},
      {"a refusal, with its reason",
       []() -> std::unique_ptr<TWebModule> { throw EServiceBusy("Waited too long", 3, "queue"); },
       " wsxmldorvik: 503 service error: GET /T?meses=1: Waited too long", 503, EFailureClass::kService, "queue"},
      {"a success", Factory(AnswerXml), "", 200, EFailureClass::kNone, ""},
  };
  for (const FailureClassCase& c : cases) {
    std::ostringstream out;
    std::ostringstream log;
    std::vector<TAnswerFacts> told;
    TRequestOptions options;
    options.Reporting.ErrorLog = &log;
    options.Hooks.Answered = [&told](const TAnswerFacts& facts) { told.push_back(facts); };
    TWebRequest request("meses=1", "/T", "HTTP/1.1", "GET");
    EXPECT_EQ(ServeRequest(request, c.factory, out, options), 0) << c.rule;
    if (*c.logged)
      EXPECT_EQ(log.str().substr(20, std::string(c.logged).size()), c.logged) << c.rule;
    else
      EXPECT_EQ(log.str(), "") << c.rule;
    if (c.status == 500) {
      EXPECT_EQ(out.str().rfind("Status: 500 ", 0), 0u) << c.rule << ": the answer is the same";
    }
    ASSERT_EQ(told.size(), 1u) << c.rule;
    EXPECT_EQ(told[0].Status, c.status) << c.rule;
    EXPECT_EQ(told[0].Failure, c.failure) << c.rule;
    EXPECT_EQ(told[0].Refusal, c.refusal) << c.rule;
    EXPECT_EQ(told[0].Bytes, out.str().size()) << c.rule;
  }
}

TEST_F(ServeRequestTest, ASuccessLeavesTheErrorLogEmpty) {
  std::ostringstream out;
  std::ostringstream log;
  TRequestOptions options;
  options.Reporting.ErrorLog = &log;
  TWebRequest request("meses=1", "/T", "HTTP/1.1", "GET");
  EXPECT_EQ(ServeRequest(request, Factory(AnswerXml), out, options), 0);
  EXPECT_EQ(log.str(), "");
}

TEST_F(ServeRequestTest, AFactoryRefusingForWantOfAPlaceGivesTheBusyAnswerAndA503LogLine) {
  std::ostringstream out;
  std::ostringstream log;
  TRequestOptions options;
  options.Reporting.ErrorLog = &log;
  options.Reporting.GenericErrors = true;
  TWebRequest request("meses=1", "/T", "HTTP/1.1", "GET");
  const WebModuleFactory refusing = []() -> std::unique_ptr<TWebModule> {
    throw EServiceBusy("Busy: 4 at once (WSXML_MAX_CONCURRENT)", 7);
  };
  EXPECT_EQ(ServeRequest(request, refusing, out, options), 0);
  EXPECT_EQ(out.str(), ServiceBusyAnswer("HTTP/1.1", 7, "Busy: 4 at once (WSXML_MAX_CONCURRENT)"));
  ASSERT_GT(log.str().size(), 20u);
  EXPECT_EQ(log.str().substr(20), " wsxmldorvik: 503 service error: GET /T?meses=1: Busy: 4 at once (WSXML_MAX_CONCURRENT)\n");
}

TEST_F(ServeRequestTest, AnAnswerClaimedByAnotherWriterIsNeitherWrittenNorLogged) {
  const ProbeModule::Action failing = [](ProbeModule&, TWebRequest&, TWebResponse&, bool&) {
    throw std::runtime_error("too late");
  };
  for (const ProbeModule::Action& action : {ProbeModule::Action(AnswerXml), failing}) {
    std::ostringstream out;
    std::ostringstream log;
    TRequestOptions options;
    options.Reporting.ErrorLog = &log;
    int claims = 0;
    options.Hooks.ClaimAnswer = [&claims] {
      ++claims;
      return false;
    };
    TWebRequest request("meses=1", "/T", "HTTP/1.1", "GET");
    EXPECT_NE(ServeRequest(request, Factory(action), out, options), 0);
    EXPECT_EQ(claims, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(ProbeModule::live, 0);
  }
}

struct RetryCase {
  const char* rule;
  int connectionFailures;  // the first this many tries fail with a lost connection
  bool otherError;         // the first try fails with an error of another kind instead
  int tries;
  const char* status;
};

TEST_F(ServeRequestTest, AReportWhoseConnectionFailedIsAnsweredOnceMoreFromAFreshModule) {
  const RetryCase cases[] = {
      {"a lost connection is answered from a fresh module", 1, false, 2, "Status: 200 OK"},
      {"a second failure is the answer", 2, false, 2, "Status: 500 Internal Server Error"},
      {"another error is not tried again", 0, true, 1, "Status: 500 Internal Server Error"},
      {"a success is answered at once", 0, false, 1, "Status: 200 OK"},
  };
  for (const RetryCase& c : cases) {
    SetUp();
    int tries = 0;
    int dropped = 0;
    const ProbeModule::Action action = [&](ProbeModule& module, TWebRequest& request, TWebResponse& response,
                                           bool& handled) {
      ++tries;
      EXPECT_TRUE(module.filed.empty()) << c.rule << ": a fresh module";
      module.filed.push_back("tried");
      if (tries <= c.connectionFailures) throw probe::ConnectionRefused("the server closed the connection");
      if (c.otherError && tries == 1) throw std::runtime_error("a bad parameter");
      AnswerXml(module, request, response, handled);
    };
    TRequestOptions options;
    options.Hooks.RetryAfterFailure = [&dropped](const std::exception& error) {
      if (!dynamic_cast<const probe::ConnectionRefused*>(&error)) return false;
      ++dropped;
      return true;
    };
    std::ostringstream out;
    TWebRequest request("meses=1", "/T", "HTTP/1.1", "GET");
    ServeRequest(request, Factory(action), out, options);
    EXPECT_EQ(tries, c.tries) << c.rule;
    EXPECT_EQ(dropped, c.connectionFailures) << c.rule << ": every lost connection is dropped";
    EXPECT_EQ(out.str().substr(0, out.str().find("\r\n")), c.status) << c.rule;
    EXPECT_EQ(ProbeModule::live, 0) << c.rule;
  }
}

}  // namespace
