#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace velmora {

// The raw string values of an enumeration whose cases are numbered 0..N-1 in declaration order,
// the form in which records store and encode them. Parsing is exact and case-sensitive.
template <typename E, std::size_t N> class EnumNames {
public:
    constexpr explicit EnumNames(std::array<const char16_t*, N> names)
        : m_names(names) {}

    QString raw(E value) const { return QString::fromUtf16(m_names[std::size_t(value)]); }

    std::optional<E> parse(QStringView raw) const {
        for (std::size_t i = 0; i < N; ++i)
            if (raw == QStringView(m_names[i]))
                return E(i);
        return std::nullopt;
    }

    static constexpr std::array<E, N> all() {
        std::array<E, N> cases{};
        for (std::size_t i = 0; i < N; ++i)
            cases[i] = E(i);
        return cases;
    }

    static QList<E> list() {
        const auto cases = all();
        return QList<E>(cases.begin(), cases.end());
    }

private:
    std::array<const char16_t*, N> m_names;
};

} // namespace velmora
