/*
 * Provides the expected and unexpected types the error module uses, chosen at the end between a
 * wrapper over std::expected and the compat versions. compat::expected keeps either a T or an E in
 * an anonymous union, with has_value_ naming the live member. Constructors start that member by
 * hand, and the destructor ends it. Assignments go through assign_value and assign_error, which
 * assign in place when the same member is live and otherwise switch members through
 * detail::reinit, setting the flag only after the switch succeeds. The void specialisation holds
 * only an error, and a success carries no data.
 */
#pragma once

// `error::expected` is std::expected wherever the standard library has it. The
// fuzzing build uses clang 14, which cannot compile libstdc++ 12's <expected>
// (that header needs constrained destructors), so there the stand-in below
// takes its place. The stand-in follows the standard's rules for the members
// this code base uses and has no others; it is always compiled, so that the
// ordinary tests check it against the same cases as the standard one.
//
// A result left unread is a failure nobody hears of, so both are
// [[nodiscard]]: the stand-in directly, the standard one (which libstdc++ 12
// does not mark) through a class that derives from it and adds nothing else.

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <version>

#if __cpp_lib_expected >= 202202L
#include <expected>
#endif

namespace vexmoor::error {

namespace compat {

// Wraps an error so that expected's overloads can tell an error from a value; the constructor is
// explicit, so a bare E never silently becomes an error.
template <typename E>
class unexpected {
public:
    // The requires-clause keeps copies and moves out of this constructor;
    // clang-tidy 14's check reads only enable_if for that.
    // NOLINTBEGIN(bugprone-forwarding-reference-overload)
    template <typename G = E>
    requires(!std::is_same_v<std::remove_cvref_t<G>, unexpected> &&
             std::is_constructible_v<E, G>) constexpr explicit unexpected(G&& error)
        : error_(std::forward<G>(error)) {}
    // NOLINTEND(bugprone-forwarding-reference-overload)

    constexpr const E& error() const& noexcept { return error_; }
    constexpr E& error() & noexcept { return error_; }
    // The rvalue overload lets expected's constructor and assignment from an unexpected temporary
    // move the error out instead of copying it.
    constexpr E&& error() && noexcept { return std::move(error_); }

private:
    E error_;
};

// The guide deduces E by value, so unexpected(some_error) gives unexpected<ErrorType> without
// naming the type.
template <typename E>
unexpected(E) -> unexpected<E>;

// Thrown by value() on an expected that holds an error; it keeps its own copy of that error.
template <typename E>
class bad_expected_access : public std::exception {
public:
    explicit bad_expected_access(E error) : error_(std::move(error)) {}
    // The text is fixed and does not describe the error; callers read error() for that.
    const char* what() const noexcept override { return "bad access to expected without value"; }
    const E& error() const& noexcept { return error_; }

private:
    E error_;
};

namespace detail {

// Lets the value constructor and the value assignment exclude every unexpected<G>, so that those
// calls reach the error overloads instead.
template <typename T>
inline constexpr bool is_unexpected = false;
template <typename E>
inline constexpr bool is_unexpected<unexpected<E>> = true;

// Replaces the live member `old` by a `Fresh` built from `args`. Whatever
// throws, the object is left holding a live member, as the standard asks.
template <typename Fresh, typename Old, typename... Args>
void reinit(Fresh& fresh, Old& old, Args&&... args) {
    // When building the new member cannot throw, the old one can be ended first and nothing needs
    // restoring.
    if constexpr (std::is_nothrow_constructible_v<Fresh, Args...>) {
        std::destroy_at(&old);
        std::construct_at(&fresh, std::forward<Args>(args)...);
    } else if constexpr (std::is_nothrow_move_constructible_v<Fresh>) {
        // The new member is built in a temporary first; if that throws, the old member is still
        // untouched, and the final move cannot throw.
        Fresh made(std::forward<Args>(args)...);
        std::destroy_at(&old);
        std::construct_at(&fresh, std::move(made));
    } else {
        // Neither build nor move of the new member is nothrow, so the old member is saved, which
        // must not throw; if building fails, the old member is rebuilt from the copy before
        // rethrowing.
        static_assert(std::is_nothrow_move_constructible_v<Old>);
        Old saved(std::move(old));
        std::destroy_at(&old);
        try {
            std::construct_at(&fresh, std::forward<Args>(args)...);
        } catch (...) {
            std::construct_at(&old, std::move(saved));
            throw;
        }
    }
}

}  // namespace detail

template <typename T, typename E>
class [[nodiscard]] expected {
public:
    using value_type = T;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    // Value-initialises T, so a default expected<int> holds 0 and counts as a success.
    expected() requires std::is_default_constructible_v<T> : value_(), has_value_(true) {}

    // Union members with non-trivial types are not constructed automatically, so the body starts
    // the member that has_value_ names.
    expected(const expected& other) requires(
        std::is_copy_constructible_v<T>&& std::is_copy_constructible_v<E>)
        : has_value_(other.has_value_) {
        if (has_value_)
            std::construct_at(&value_, other.value_);
        else
            std::construct_at(&error_, other.error_);
    }

    // The source keeps its moved-from member and its flag; its own destructor ends that member
    // later.
    expected(expected&& other) noexcept(
        std::is_nothrow_move_constructible_v<T>&& std::is_nothrow_move_constructible_v<
            E>) requires(std::is_move_constructible_v<T>&& std::is_move_constructible_v<E>)
        : has_value_(other.has_value_) {
        if (has_value_)
            std::construct_at(&value_, std::move(other.value_));
        else
            std::construct_at(&error_, std::move(other.error_));
    }

    // As unexpected's: the requires-clause keeps copies and moves out.
    // NOLINTBEGIN(bugprone-forwarding-reference-overload)
    template <typename U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
             !detail::is_unexpected<std::remove_cvref_t<U>> &&
             std::is_constructible_v<T, U>) explicit(!std::is_convertible_v<U, T>) expected(U&& value)
        : value_(std::forward<U>(value)), has_value_(true) {}
    // NOLINTEND(bugprone-forwarding-reference-overload)

    template <typename G>
    requires std::is_constructible_v<E, const G&>
    explicit(!std::is_convertible_v<const G&, E>) expected(const unexpected<G>& error)
        : error_(error.error()), has_value_(false) {}

    // An unexpected temporary gives up its error by move, through the rvalue error() overload.
    template <typename G>
    requires std::is_constructible_v<E, G>
    explicit(!std::is_convertible_v<G, E>) expected(unexpected<G>&& error)
        : error_(std::move(error).error()), has_value_(false) {}

    // Builds T directly from the arguments, with no temporary T to move.
    template <typename... Args>
    requires std::is_constructible_v<T, Args...>
    explicit expected(std::in_place_t, Args&&... args)
        : value_(std::forward<Args>(args)...), has_value_(true) {}

    // Ends only the live member; ending the other one would destroy an object that was never
    // built.
    ~expected() {
        if (has_value_)
            std::destroy_at(&value_);
        else
            std::destroy_at(&error_);
    }

    // At least one nothrow move constructor is required because reinit's last branch needs the
    // member being replaced to move without throwing, and a switch can run in either direction.
    expected& operator=(const expected& other) requires(
        std::is_copy_assignable_v<T>&& std::is_copy_constructible_v<T>&& std::is_copy_assignable_v<E>&&
            std::is_copy_constructible_v<E> &&
        (std::is_nothrow_move_constructible_v<T> || std::is_nothrow_move_constructible_v<E>)) {
        // Delegates to the assign helpers, which either assign in place or switch members
        // depending on what this object holds now.
        if (other.has_value_)
            assign_value(other.value_);
        else
            assign_error(other.error_);
        return *this;
    }

    // Same delegation as the copy assignment; the source keeps its moved-from member and its flag.
    expected& operator=(expected&& other) noexcept(
        std::is_nothrow_move_assignable_v<T>&& std::is_nothrow_move_constructible_v<T>&&
            std::is_nothrow_move_assignable_v<E>&& std::is_nothrow_move_constructible_v<
                E>) requires(std::is_move_assignable_v<T>&& std::is_move_constructible_v<T>&&
                                 std::is_move_assignable_v<E>&& std::is_move_constructible_v<E> &&
                             (std::is_nothrow_move_constructible_v<T> ||
                              std::is_nothrow_move_constructible_v<E>)) {
        if (other.has_value_)
            assign_value(std::move(other.value_));
        else
            assign_error(std::move(other.error_));
        return *this;
    }

    // Excludes expected and unexpected so that those arguments reach the copy, move and error
    // assignments instead.
    template <typename U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
             !detail::is_unexpected<std::remove_cvref_t<U>> && std::is_constructible_v<T, U> &&
             std::is_assignable_v<T&, U>) expected&
    operator=(U&& value) {
        assign_value(std::forward<U>(value));
        return *this;
    }

    // Assigns an error: in place if an error is already live, otherwise by replacing the value.
    template <typename G>
    requires(std::is_constructible_v<E, G>&& std::is_assignable_v<E&, G>) expected& operator=(
        unexpected<G>&& error) {
        assign_error(std::move(error).error());
        return *this;
    }

    bool has_value() const noexcept { return has_value_; }
    explicit operator bool() const noexcept { return has_value_; }

    // These accessors do not check has_value_; calling them while an error is held breaks their
    // precondition.
    const T* operator->() const noexcept { return &value_; }
    T* operator->() noexcept { return &value_; }
    const T& operator*() const& noexcept { return value_; }
    T& operator*() & noexcept { return value_; }
    T&& operator*() && noexcept { return std::move(value_); }

    // Checks before reading and throws bad_expected_access carrying a copy of the error.
    const T& value() const& {
        if (!has_value_) throw bad_expected_access<E>(error_);
        return value_;
    }
    T& value() & {
        // std::as_const makes the exception copy the error, so this object keeps its own error
        // intact.
        if (!has_value_) throw bad_expected_access<E>(std::as_const(error_));
        return value_;
    }
    T&& value() && {
        // This object is expiring, so its error is moved into the exception.
        if (!has_value_) throw bad_expected_access<E>(std::move(error_));
        return std::move(value_);
    }

    const E& error() const& noexcept { return error_; }
    E& error() & noexcept { return error_; }
    E&& error() && noexcept { return std::move(error_); }

    // The fallback is converted with static_cast, so an expected<long, E> holding an error returns
    // 5L from value_or(5).
    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value_ ? value_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U&& fallback) && {
        return has_value_ ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    // The flag is set only after reinit returns, so if building the value throws, the flag still
    // matches the error that reinit left live.
    template <typename V>
    void assign_value(V&& value) {
        if (has_value_) {
            value_ = std::forward<V>(value);
        } else {
            detail::reinit(value_, error_, std::forward<V>(value));
            has_value_ = true;
        }
    }

    // This mirrors assign_value: the value is replaced by an error through reinit, and the flag
    // changes only on success.
    template <typename G>
    void assign_error(G&& error) {
        if (!has_value_) {
            error_ = std::forward<G>(error);
        } else {
            detail::reinit(error_, value_, std::forward<G>(error));
            has_value_ = false;
        }
    }

    // Neither member is constructed by default; every constructor starts exactly one and sets
    // has_value_ to match.
    union {
        T value_;
        E error_;
    };
    bool has_value_;
};

// A success carries nothing here, so the union holds only the error.
template <typename E>
class [[nodiscard]] expected<void, E> {
public:
    using value_type = void;
    using error_type = E;
    using unexpected_type = unexpected<E>;

    // A default-constructed expected<void, E> is a success.
    expected() noexcept : has_value_(true) {}

    expected(const expected& other) requires std::is_copy_constructible_v<E> : has_value_(other.has_value_) {
        if (!has_value_) std::construct_at(&error_, other.error_);
    }

    expected(expected&& other) noexcept(
        std::is_nothrow_move_constructible_v<E>) requires std::is_move_constructible_v<E>
        : has_value_(other.has_value_) {
        if (!has_value_) std::construct_at(&error_, std::move(other.error_));
    }

    template <typename G>
    requires std::is_constructible_v<E, const G&>
    explicit(!std::is_convertible_v<const G&, E>) expected(const unexpected<G>& error)
        : error_(error.error()), has_value_(false) {}

    template <typename G>
    requires std::is_constructible_v<E, G>
    explicit(!std::is_convertible_v<G, E>) expected(unexpected<G>&& error)
        : error_(std::move(error).error()), has_value_(false) {}

    // Explicit success, matching the in_place form of the general template.
    explicit expected(std::in_place_t) noexcept : has_value_(true) {}

    ~expected() {
        if (!has_value_) std::destroy_at(&error_);
    }

    // Copying a success only ends any held error through emplace; copying an error assigns or
    // builds it.
    expected& operator=(const expected& other) requires(
        std::is_copy_assignable_v<E>&& std::is_copy_constructible_v<E>) {
        if (other.has_value_)
            emplace();
        else
            assign_error(other.error_);
        return *this;
    }

    expected& operator=(expected&& other) noexcept(
        std::is_nothrow_move_constructible_v<E>&& std::is_nothrow_move_assignable_v<
            E>) requires(std::is_move_assignable_v<E>&& std::is_move_constructible_v<E>) {
        if (other.has_value_)
            emplace();
        else
            assign_error(std::move(other.error_));
        return *this;
    }

    template <typename G>
    requires(std::is_constructible_v<E, G>&& std::is_assignable_v<E&, G>) expected& operator=(
        unexpected<G>&& error) {
        assign_error(std::move(error).error());
        return *this;
    }

    // Ends a held error and marks success; on an object that is already a success it does nothing.
    void emplace() noexcept {
        if (!has_value_) {
            std::destroy_at(&error_);
            has_value_ = true;
        }
    }

    bool has_value() const noexcept { return has_value_; }
    explicit operator bool() const noexcept { return has_value_; }
    // Does nothing, so generic code can dereference either kind of expected.
    void operator*() const noexcept {}

    // Only checks and throws, since there is no value to return.
    void value() const& {
        if (!has_value_) throw bad_expected_access<E>(error_);
    }
    void value() && {
        if (!has_value_) throw bad_expected_access<E>(std::move(error_));
    }

    const E& error() const& noexcept { return error_; }
    E& error() & noexcept { return error_; }
    E&& error() && noexcept { return std::move(error_); }

private:
    // Switching from success to error needs no reinit, because nothing live has to be kept; if
    // building throws, the object stays a success with its flag unchanged.
    template <typename G>
    void assign_error(G&& error) {
        if (has_value_) {
            std::construct_at(&error_, std::forward<G>(error));
            has_value_ = false;
        } else {
            error_ = std::forward<G>(error);
        }
    }

    union {
        E error_;
    };
    bool has_value_;
};

}  // namespace compat

#if __cpp_lib_expected >= 202202L
// Every std::expected constructor is reachable through this class, so code built with either
// standard library writes the same constructions.
template <typename T, typename E>
class [[nodiscard]] expected : public std::expected<T, E> {
    using standard = std::expected<T, E>;

public:
    // Constructors taking a reference to this very class are not inherited,
    // so copying and moving stay the implicit ones.
    using standard::standard;

    // The standard assignment from a value would also take this class itself
    // wherever T can be built and assigned from anything (std::any, say), and
    // win over the implicit assignments: this one leaves that case to them.
    template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, expected> &&
             std::is_assignable_v<standard&, U>) expected&
    operator=(U&& source) {
        // Forwards to the standard assignment and returns this class rather than the base, so
        // chained assignments keep the derived type.
        standard::operator=(std::forward<U>(source));
        return *this;
    }
};

using std::bad_expected_access;
using std::unexpected;
#else
using compat::bad_expected_access;
using compat::expected;
using compat::unexpected;
#endif

}  // namespace vexmoor::error
