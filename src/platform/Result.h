/*
 * Carries either a value or an error out of a call, so callers check ok() before reading either
 * side. The general form keeps both in one variant; the void form stores only an optional error,
 * whose absence means success.
 */
#pragma once

#include <optional>
#include <utility>
#include <variant>

namespace velmora {

// A value or an error. Errors are small enums or records with a readable message.
template <typename T, typename E> class Result {
public:
    Result(T value)
        : m_data(std::in_place_index<0>, std::move(value)) {}
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access when the result holds an error.
    const T& value() const& { return std::get<0>(m_data); }
    T& value() & { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const E& error() const { return std::get<1>(m_data); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    // Picks the alternative by index, not by type, so T and E may be the same type.
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> i, V&& v)
        : m_data(i, std::forward<V>(v)) {}
    std::variant<T, E> m_data;
};

template <typename E> class Result<void, E> {
public:
    Result() = default;
    static Result failure(E error) {
        Result r;
        r.m_error = std::move(error);
        return r;
    }
    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only for a failed result: dereferencing the empty optional is undefined.
    const E& error() const { return *m_error; }

private:
    std::optional<E> m_error;
};

} // namespace velmora
