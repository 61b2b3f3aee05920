#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "error/expected.hpp"

namespace vexmoor::error {

// The cases in the order users know them from the documentation.
enum class ErrorKind {
    Config,
    Updater,
    Io,
    Yaml,
    Json,
    Http,
    Template,
    Semver,
    JsonPath,
    Validation,
    ProjectNotInitialized,
    AuthNotConfigured,
};

// The one error type of the tool. Facility cases keep the facility's own
// description; `message()` is the only way an error becomes text.
class VexMoorError {
public:
    static VexMoorError config(std::string text);
    static VexMoorError updater(std::string text);
    static VexMoorError validation(std::string text);
    static VexMoorError jsonpath(std::string path, std::string message);
    static VexMoorError project_not_initialized();
    static VexMoorError auth_not_configured();

    // Facility failures: the text is the facility's description, unchanged.
    static VexMoorError io(std::string description);
    static VexMoorError yaml(std::string description);
    static VexMoorError json(std::string description);
    static VexMoorError http(std::string description);
    static VexMoorError template_error(std::string description);
    static VexMoorError semver(std::string description);

    // An operating-system failure: "<strerror text> (os error N)".
    static VexMoorError io_from_errno(int error_number);
    static VexMoorError io_from(const std::error_code& code);
    // An operation needed more memory than the system gave: the Io case with
    // the system's text for ENOMEM.
    static VexMoorError out_of_memory();

    VexMoorError(VexMoorError&&) noexcept = default;
    VexMoorError& operator=(VexMoorError&&) noexcept = default;
    VexMoorError(const VexMoorError&) = delete;
    VexMoorError& operator=(const VexMoorError&) = delete;

    ErrorKind kind() const { return kind_; }
    // The case's own data: the text of a text case, the facility's
    // description, or the JSONPath path.
    const std::string& detail() const { return detail_; }
    // The second text of the JSONPath case.
    const std::string& jsonpath_message() const { return second_; }

    // The user-visible text of the case, exactly as documented.
    std::string message() const;

private:
    VexMoorError(ErrorKind kind, std::string detail, std::string second = {});

    ErrorKind kind_;
    std::string detail_;
    std::string second_;
};

// The operating system's description of an errno value, as "text (os error N)".
std::string os_error_text(int error_number);

template <typename T>
using Result = expected<T, VexMoorError>;

[[nodiscard]] inline unexpected<VexMoorError> fail(VexMoorError error) {
    return unexpected<VexMoorError>(std::move(error));
}

// Drops a result on purpose, where going on without it is the documented
// behaviour; the call site says why in a comment.
template <typename T, typename E>
void ignore_failure(const expected<T, E>& /*result*/) {}

}  // namespace vexmoor::error

namespace vexmoor {
using error::ErrorKind;
using error::Result;
using error::VexMoorError;
}  // namespace vexmoor

// Unwraps a Result or returns its error from the enclosing function, which must
// itself return a Result (of any value type). g++ 12's expected type lacks
// and_then, so this statement expression stands in for it.
#define TRY(expression)                                                                  \
    ({                                                                                   \
        auto&& vexmoor_try_result_ = (expression);                                       \
        if (!vexmoor_try_result_.has_value())                                            \
            return ::vexmoor::error::unexpected(std::move(vexmoor_try_result_).error()); \
        std::move(vexmoor_try_result_).value();                                          \
    })
