#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::mail::html {

// A mutable HTML tree built from gumbo's (read-only) parse tree, with the few operations the
// sanitiser needs and an HTML5 serialiser.
struct Node {
    enum class Type { Document, Doctype, Element, Text, Comment };

    Type type = Type::Element;
    QString tag;  // lower-case element name, or the doctype's name
    QString text; // text or comment content
    QList<QPair<QString, QString>> attributes;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    bool isElement(const QString& name) const { return type == Type::Element && tag == name; }
    bool hasAttribute(const QString& name) const;
    QString attribute(const QString& name) const; // absent reads as empty
    void setAttribute(const QString& name, const QString& value);
    void removeAttribute(const QString& name);

    Node* appendElement(const QString& name);
    Node* prependElement(const QString& name);
    void appendChild(std::unique_ptr<Node> node);
    std::unique_ptr<Node> detach(); // takes the node out of its parent
    void removeChildren();
    void setText(const QString& value); // children replaced by one text node
    QString innerHtml() const;
    void setInnerHtml(const QString& html); // parsed as body content
};

using Predicate = std::function<bool(const Node&)>;

// Elements under `root` (not `root` itself) that satisfy the predicate, in document order.
std::vector<Node*> select(Node& root, const Predicate& predicate);
// Direct element children of `node` that satisfy the predicate.
std::vector<Node*> children(Node& node, const Predicate& predicate);
Predicate tagIs(std::initializer_list<const char*> names);
bool hasDescendant(Node& node, const Predicate& predicate);
void removeAll(const std::vector<Node*>& nodes);

class Document {
public:
    // Nothing when the parser gives up (resource exhaustion) or the tree nests deeper than any
    // real message does; callers then show the input as text.
    static std::optional<Document> parse(const QString& html);

    Node& root() { return *m_root; }
    Node* head();
    Node* body();
    QString serialize() const; // the doctype when present and the html element

private:
    std::unique_ptr<Node> m_root;
};

QString serializeNode(const Node& node);

} // namespace velmora::mail::html
