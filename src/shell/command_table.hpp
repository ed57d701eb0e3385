#pragma once
// The command table: every named command the pages may call, with the body it routes to.
//
// Adding a row (one file per group in src/shell/commands/, each with its register_*_commands):
//   table.add("set_auto_paste", bind_body(&settings::set_auto_paste, {"enabled"}));
// bind_body reads the body's parameters from the JSON object, in order, under the given camelCase
// keys (a leading `const AppHandle&` parameter is supplied by the shell and takes no key), and turns
// its return value into the answer: void -> null, Result<T> -> T as JSON or the AppError's display
// text, std::expected<T, std::string> -> T or the plain text, any other T -> T as JSON.
// Answers are nlohmann::ordered_json, so a record reaches the page with its keys in field order:
// a result type needs a to_json(nlohmann::ordered_json&, const T&) that writes them so.
// Parameter kinds: bool, double, std::string, std::optional<std::string> (null or absent = none),
// std::vector<std::string>, std::vector<settings::DictionaryReplacement>, WhisperModelType,
// ParakeetModelKind, AsrEngineKind (see command_args.hpp).
// Whether a command runs on the main thread or as a runtime task follows from its name
// (kAsyncCommands), never from the row. A name outside kCommandNames, or a second row for a name,
// is refused when the table is built.
#include <array>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "shell/command_args.hpp"
#include "shell/shell.hpp"

namespace shell {

// Every command name the pages may use; compared as exact byte strings.
extern const std::array<std::string_view, 87> kCommandNames;
// The commands that run as tasks on the asynchronous runtime; all others run on the main thread.
extern const std::array<std::string_view, 14> kAsyncCommands;

bool is_known_command(std::string_view name);
bool is_async_command(std::string_view name);

using Answer = std::expected<nlohmann::ordered_json, std::string>;
using CommandHandler = std::function<Answer(const AppHandle&, const CommandArgs&)>;

enum class CommandKind { Sync, Async };

struct CommandRow {
  std::string name;
  CommandKind kind;
  CommandHandler handler;
};

class CommandTable {
public:
  // Throws std::logic_error for a name that is not a command or already has a row.
  void add(std::string_view name, CommandHandler handler);
  const CommandRow* find(std::string_view name) const;
  std::vector<std::string> names() const;

private:
  std::map<std::string, CommandRow, std::less<>> rows_;
};

// The table of the application, built once on first use from every group's rows.
const CommandTable& command_table();
// Adds every group's rows (tests build their own tables with it).
void register_all_commands(CommandTable& table);

// Routes one call. Unknown name: returns false and leaves the call untouched. Otherwise answers it
// exactly once: a synchronous command at once on this thread, an asynchronous one from a runtime
// task whose answer is posted back to the main thread.
bool dispatch(const CommandTable& table, const AppHandle& app, CommandCall& call);

namespace detail {

template <typename T>
struct is_expected : std::false_type {};
template <typename T, typename E>
struct is_expected<std::expected<T, E>> : std::true_type {};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

// An optional travels as null or its value.
template <typename T>
Answer value_answer(T&& v) {
  using D = std::remove_cvref_t<T>;
  // nlohmann::json keeps its keys sorted, so a record built in it has lost its field order.
  static_assert(!std::is_same_v<D, nlohmann::json> && !std::is_same_v<D, std::optional<nlohmann::json>>,
                "a command answers nlohmann::ordered_json");
  if constexpr (is_optional<D>::value) {
    if (!v) return nlohmann::ordered_json(nullptr);
    return nlohmann::ordered_json(std::move(*v));
  } else {
    return nlohmann::ordered_json(std::forward<T>(v));
  }
}

template <typename R>
Answer to_answer(R&& r) {
  using D = std::remove_cvref_t<R>;
  if constexpr (is_expected<D>::value) {
    if (!r) {
      if constexpr (std::is_same_v<typename D::error_type, AppError>) return std::unexpected(r.error().display());
      else return std::unexpected(std::string(r.error()));
    }
    if constexpr (std::is_void_v<typename D::value_type>) return nlohmann::ordered_json(nullptr);
    else return value_answer(std::move(*r));
  } else {
    return value_answer(std::forward<R>(r));
  }
}

template <typename... P>
struct takes_app : std::false_type {};
template <typename First, typename... Rest>
struct takes_app<First, Rest...> : std::is_same<std::remove_cvref_t<First>, AppHandle> {};

template <typename... A, std::size_t... I>
std::expected<std::tuple<A...>, std::string> read_args(const CommandArgs& args, const std::vector<std::string_view>& keys,
                                                       std::index_sequence<I...>) {
  std::tuple<std::optional<A>...> values;
  std::string error;
  // Left to right; the first failing argument ends the reading.
  const bool ok = ([&] {
    auto v = ArgReader<A>::read(args, keys[I]);
    if (!v) {
      error = std::move(v.error());
      return false;
    }
    std::get<I>(values).emplace(std::move(*v));
    return true;
  }() && ...);
  if (!ok) return std::unexpected(std::move(error));
  return std::tuple<A...>{std::move(*std::get<I>(values))...};
}

template <typename R, typename Fn, typename Tuple>
Answer invoke_body(Fn body, Tuple&& t) {
  if constexpr (std::is_void_v<R>) {
    std::apply(body, std::forward<Tuple>(t));
    return nlohmann::ordered_json(nullptr);
  } else {
    return to_answer(std::apply(body, std::forward<Tuple>(t)));
  }
}

template <typename R, typename... A>
CommandHandler bind_args(std::function<R(A...)> body, std::vector<std::string_view> keys, bool with_app) {
  return [body = std::move(body), keys = std::move(keys), with_app](const AppHandle& app,
                                                                     const CommandArgs& args) -> Answer {
    (void)with_app;
    (void)app;
    auto read = read_args<std::remove_cvref_t<A>...>(args, keys, std::index_sequence_for<A...>{});
    if (!read) return std::unexpected(std::move(read.error()));
    return invoke_body<R>(body, std::move(*read));
  };
}

}  // namespace detail

// Binds a plain function body to its argument keys (see the comment at the top).
template <typename R, typename... P>
CommandHandler bind_body(R (*body)(P...), std::initializer_list<std::string_view> key_list) {
  std::vector<std::string_view> keys(key_list);
  if constexpr (detail::takes_app<P...>::value) {
    if (keys.size() + 1 != sizeof...(P)) throw std::logic_error("argument keys do not match the command body");
    return [body, keys](const AppHandle& app, const CommandArgs& args) -> Answer {
      return [&]<typename First, typename... Rest>(R (*)(First, Rest...)) -> Answer {
        auto read = detail::read_args<std::remove_cvref_t<Rest>...>(args, keys, std::index_sequence_for<Rest...>{});
        if (!read) return std::unexpected(std::move(read.error()));
        return detail::invoke_body<R>(body, std::tuple_cat(std::tuple<const AppHandle&>(app), std::move(*read)));
      }(body);
    };
  } else {
    if (keys.size() != sizeof...(P)) throw std::logic_error("argument keys do not match the command body");
    return detail::bind_args<R, P...>(std::function<R(P...)>(body), std::move(keys), false);
  }
}

}  // namespace shell
