#pragma once

#include "sites/rails/Inflection.h"
#include "sites/rails/ModelRecords.h"
#include "sites/rails/SchemaScanning.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

// What model discovery asks of a column's name and type: the name's suffixes, the words in it,
// the table it refers to, and the attribute type of the column type. A schema names and types its
// columns alike from table to table, and the reader shares the text of each name and type among
// them, so the answers are kept by the text's storage and found again without looking at its
// characters. Internal to the discovery.
namespace velmora::modelnames {

// Names compared with every attribute's, their lengths known beforehand.
inline constexpr QStringView createdAtName = u"created_at";
inline constexpr QStringView updatedAtName = u"updated_at";

// The words looked for in names, as constants so that their lengths are known beforehand.
inline constexpr QStringView flagWords[] = {u"active", u"enabled", u"published", u"visible"};
inline constexpr QStringView searchWords[] = {u"name", u"title", u"description", u"content"};
inline constexpr QStringView emailWords[] = {u"email"};
inline constexpr QStringView lengthWords[] = {u"length", u"limit"};

// Short texts made one after another into shared blocks of storage: each a string of its own by
// value, viewing its part of a block that it owns with the others. A discovery makes a few names
// for every table (BlogPost, blogPost, blogPosts) and every key column's word; one allocation per
// block rather than per name, and their copies count their owners on the block's one counter.
// Each text is followed by a null character, as every string's is. A string that is changed
// first becomes a copy of its own; one left alone keeps its block.
class TextArena final : public inflection::TextMaker {
public:
    QString make(QStringView text) override {
        const qsizetype length = text.size();
        if (length == 0 || length + 1 > blockLength / 8)
            return text.toString();
        if (length + 1 > m_left) {
            m_block = QString(blockLength, Qt::Uninitialized);
            m_free = reinterpret_cast<char16_t*>(m_block.data()); // its one owner: no copy
            m_left = blockLength;
        }
        std::copy_n(text.utf16(), length, m_free);
        m_free[length] = u'\0';
        QString::DataPointer part(std::as_const(m_block).data_ptr()); // one owner more
        part.ptr = m_free;
        part.size = length;
        m_free += length + 1;
        m_left -= length + 1;
        return QString(std::move(part));
    }

private:
    static constexpr qsizetype blockLength = 2048;
    QString m_block;
    char16_t* m_free = nullptr;
    qsizetype m_left = 0;
};

// The words are short and the names too: a plain search costs less than the library's.
template <size_t N> bool containsAny(QStringView name, const QStringView (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words),
                       [name](QStringView word) { return schemascan::find(name, word) >= 0; });
}

// The facts of one name. The word searches are made when first asked for: most names are asked
// about only some of them (a flag word is looked for in boolean columns alone).
class NameFacts {
public:
    NameFacts() = default;
    explicit NameFacts(QStringView name)
        : m_name(name)
        , m_foreignKey(name.size() >= 3 && schemascan::same(QStringView(name).last(3), u"_id"))
        , m_id(schemascan::same(name, u"id"))
        , m_createdAt(schemascan::same(name, createdAtName))
        , m_updatedAt(schemascan::same(name, updatedAtName)) {}

    QStringView name() const { return m_name; }
    bool isForeignKey() const { return m_foreignKey; }
    bool isId() const { return m_id; }
    bool isCreatedAt() const { return m_createdAt; }
    bool isUpdatedAt() const { return m_updatedAt; }
    // author_id refers to "author": the column's own word, not the plural table name.
    const std::optional<QString>& referencedTable(inflection::TextMaker& maker) {
        if (m_foreignKey && !m_referencedTable)
            m_referencedTable = maker.make(m_name.chopped(3));
        return m_referencedTable;
    }
    bool hasFlagWord() { return known(m_flagWord, flagWords); }
    bool hasSearchWord() { return known(m_searchWord, searchWords); }
    bool hasEmailWord() { return known(m_emailWord, emailWords); }

private:
    enum class Answer : uint8_t { Unknown, No, Yes };
    template <size_t N> bool known(Answer& answer, const QStringView (&words)[N]) {
        if (answer == Answer::Unknown)
            answer = containsAny(m_name, words) ? Answer::Yes : Answer::No;
        return answer == Answer::Yes;
    }

    QStringView m_name; // the name's storage, by which it is found
    std::optional<QString> m_referencedTable;
    bool m_foreignKey = false;
    bool m_id = false;
    bool m_createdAt = false;
    bool m_updatedAt = false;
    Answer m_flagWord = Answer::Unknown;
    Answer m_searchWord = Answer::Unknown;
    Answer m_emailWord = Answer::Unknown;
};

// The place of a text in a direct-mapped table of 2^Bits places, from the storage of its text.
template <int Bits> size_t placeOfStorage(QStringView text) {
    return size_t((uintptr_t(text.data()) >> 4) * 0x9E3779B97F4A7C15ull >> (64 - Bits));
}

// The same storage, and so the same text; a view of a null text views no storage.
inline bool sameStorage(QStringView a, QStringView b) {
    return a.data() == b.data() && a.size() == b.size();
}

// The facts of the names seen, and the attribute types of the column types seen, each in a small
// table placed by the storage of the text. A text held elsewhere, or one whose place is taken by
// two others, has its facts found anew: the tables cannot grow, and a text of equal characters in
// other storage simply takes the place. An empty place holds the facts of the null
// text, which are those of every empty one. The texts asked about are the schema's or the
// models' that the caller holds, and outlive the cache: their storage is not used again while
// the cache knows it.
class ColumnFactsCache {
public:
    NameFacts& of(const QString& name) {
        NamePlace& place = m_names[placeOfStorage<nameBits>(name)];
        if (Q_LIKELY(sameStorage(place[0].name(), name)))
            return place[0];
        if (sameStorage(place[1].name(), name))
            return place[1];
        return refill(place, name);
    }

    // Where the texts of the facts are made.
    TextArena& texts() { return m_texts; }

    AttributeDataType typeOf(const QString& columnType) {
        TypePlace& place = m_types[placeOfStorage<typeBits>(columnType)];
        if (Q_LIKELY(sameStorage(place[0].columnType, columnType)))
            return place[0].type;
        if (sameStorage(place[1].columnType, columnType))
            return place[1].type;
        return refill(place, columnType);
    }

private:
    struct TypeSlot {
        QStringView columnType;
        AttributeDataType type = attributeDataTypeFromColumnType(QString());
    };
    // Each place holds the two texts seen last there, so that two that come to one place do not
    // push each other out.
    using NamePlace = std::array<NameFacts, 2>;
    using TypePlace = std::array<TypeSlot, 2>;
    // Apart from the look-ups, which stay small enough to be made in place.
    Q_NEVER_INLINE static NameFacts& refill(NamePlace& place, const QString& name) {
        place[1] = std::move(place[0]);
        place[0] = NameFacts(name);
        return place[0];
    }
    Q_NEVER_INLINE static AttributeDataType refill(TypePlace& place, const QString& columnType) {
        place[1] = place[0];
        place[0] = TypeSlot{columnType, attributeDataTypeFromColumnType(columnType)};
        return place[0].type;
    }

    static constexpr int nameBits = 7;
    static constexpr int typeBits = 4;
    std::vector<NamePlace> m_names = std::vector<NamePlace>(size_t(1) << nameBits);
    std::vector<TypePlace> m_types = std::vector<TypePlace>(size_t(1) << typeBits);
    TextArena m_texts;
};

} // namespace velmora::modelnames
