#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace velmora {

// One node of a YAML document. Scalars stay text: nothing is converted or evaluated, so an ERB
// tag such as <%= ENV["PORT"] %> is read as the text it is.
struct YamlNode {
    enum class Kind { Null, Scalar, Mapping, Sequence };

    Kind kind = Kind::Null;
    QString scalar;                 // Scalar: the value, quotes and escapes resolved
    QStringList keys;               // Mapping: each key once, in document order
    std::vector<YamlNode> children; // Mapping: the values in key order; Sequence: the items

    bool isMapping() const { return kind == Kind::Mapping; }
    bool isScalar() const { return kind == Kind::Scalar; }
    // The value of a mapping key, or null when this is no mapping or has no such key.
    const YamlNode* value(const QString& key) const;
};

struct YamlError {
    int line = 0; // 1-based
    QString message;

    QString text() const; // "line 3: Unknown alias '*default'."
};

// Reads the block-style YAML that Rails configuration files are written in: nested mappings and
// sequences by indentation, plain and quoted scalars, comments, flow sequences and mappings of
// scalars, anchors, aliases and merge keys (<<: *default, <<: [*a, *b]). Merge keys are resolved:
// keys written in the mapping win over merged ones, and earlier merge sources over later ones.
// Anything outside that subset (block scalars, tabs in indentation, several documents) is an error
// with its line number rather than a guess. Reading is bounded, since the files come from any
// project: collections nest at most maxDepth deep, and aliases may add at most maxAliasNodes
// values in all; beyond either the answer is an error with the line.
class YamlReader {
public:
    static constexpr int maxDepth = 64;
    static constexpr qsizetype maxAliasNodes = 100'000;

    static Result<YamlNode, YamlError> read(const QString& text);
};

} // namespace velmora
