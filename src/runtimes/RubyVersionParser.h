#pragma once

#include <QString>

#include <optional>

namespace velmora::runtimes {

// Reads, orders and prints Ruby version texts: 3.3.0, 3.4.0-preview1, 3.3.0-rc1+build.5, the
// patch-level form 3.2.2p53 and the line `ruby --version` prints.
namespace RubyVersionParser {

struct ParsedVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    std::optional<QString> prerelease;
    std::optional<QString> build;
    QString original;

    // major.minor.patch, then "-" prerelease, then "+" build, each only when present.
    QString normalizedVersion() const;

    // Build tags and the original text take no part in equality or order.
    friend bool operator==(const ParsedVersion& a, const ParsedVersion& b) {
        return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.prerelease == b.prerelease;
    }
    friend bool operator<(const ParsedVersion& a, const ParsedVersion& b);
    friend bool operator>(const ParsedVersion& a, const ParsedVersion& b) { return b < a; }
    friend bool operator<=(const ParsedVersion& a, const ParsedVersion& b) { return !(b < a); }
    friend bool operator>=(const ParsedVersion& a, const ParsedVersion& b) { return !(a < b); }
};

std::optional<ParsedVersion> parse(const QString& text);
// The second space-separated piece of a `ruby --version` line, read with parse().
std::optional<ParsedVersion> parseRubyVersionOutput(const QString& line);
// -1, 0 or 1. Texts that cannot be read are compared as strings, runs of digits by their value.
int compare(const QString& a, const QString& b);
// Reads "ruby ..." lines with parseRubyVersionOutput() and anything else with parse(), trimmed.
std::optional<ParsedVersion> parseAny(const QString& text);

} // namespace RubyVersionParser

} // namespace velmora::runtimes
