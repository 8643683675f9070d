#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "shell/json.h"

namespace shell {

using Bytes = std::vector<std::uint8_t>;

struct AnswerJson {
  Json value;
};
struct AnswerRaw {
  Bytes bytes;
};
struct AnswerError {
  Json value;
};
// Every page call is answered exactly once with one of these.
using CallAnswer = std::variant<AnswerJson, AnswerRaw, AnswerError>;

inline CallAnswer answer_error(std::string text) { return AnswerError{Json(std::move(text))}; }
inline CallAnswer answer_ok(Json value = nullptr) { return AnswerJson{std::move(value)}; }

// A page call as a command handler sees it.
struct Invocation {
  std::string command;  // the command name; for a facility, the part after the group
  std::variant<Json, Bytes> body = Json::object();
  std::map<std::string, std::string> headers;
  std::string webview_label;
  std::string window_label;
  std::function<void(CallAnswer)> respond;
};

}  // namespace shell
