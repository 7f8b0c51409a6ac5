#pragma once

#include <QString>

// Fixed-rule English inflection of Rails table, model and association names. The rules are
// deliberately simple and table-driven, so a given name always maps to the same model name on
// every machine; they are not a full English inflector (users pluralizes to userses, for one).
namespace velmora::inflection {

// First letter of every word upper case, all other letters lower case. A word starts at a letter
// whose nearest preceding character that is not case-ignorable is not a letter (or is missing).
QString capitalized(const QString& text);

QString pluralize(const QString& word);
QString singularize(const QString& word);
// singularize(word) + suffix, made in one piece.
QString singularize(const QString& word, QStringView suffix);

// Makes the strings of the texts the camelizing functions write: each a string of its own, or,
// from a maker given to them, as the maker places them (many short names in one block of storage).
class TextMaker {
public:
    virtual QString make(QStringView text) { return text.toString(); }

protected:
    ~TextMaker() = default;
};

// blog_posts -> BlogPosts; BlogPost -> Blogpost (each part is capitalized as a whole).
QString camelize(const QString& text);
// posts_tags -> postsTags; a text without letters or digits comes back unchanged.
QString camelizeLower(const QString& text);
QString camelizeLower(const QString& text, TextMaker& maker);

// camelize and camelizeLower of the singular of a word, without the singular as a text of its own,
// and camelizeLower of the word itself.
struct CamelizedSingular {
    QString upper;     // BlogPost
    QString lower;     // blogPost
    QString again;     // Blogpost: camelize(upper), the upper form camelized once more
    QString lowerWord; // blogPosts
};
CamelizedSingular camelizeSingular(const QString& word);
CamelizedSingular camelizeSingular(const QString& word, TextMaker& maker);

} // namespace velmora::inflection
