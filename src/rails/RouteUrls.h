#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velmora::rails {

// The parameter names of a route path by Rails' rule: every ":name" and glob "*name", a name
// being ASCII letters, digits and underscores, in order, repeats included.
QStringList routeParameters(const QString& path);
// Those outside every optional segment: the ones a URL of the route needs.
QStringList requiredRouteParameters(const QString& path);

// A sample value for a well-known parameter name ("id" gives "1", "format" gives "json"); none
// for any other name.
std::optional<QString> exampleValue(const QString& name);

// Whether "Open in Browser" may act: every one of `names` (the required parameters) but the
// format holds a value that is not blank.
bool allParametersFilled(const QStringList& names, const QHash<QString, QString>& values);

// The path with the values put in. Optional segments are resolved innermost first: a segment
// whose parameters were all given is kept without its parentheses, any other (one without
// parameters too) is dropped (the format segment counts as given unless it is empty or "html"). With `placeholders`, a required
// parameter without a value shows as "{name}".
QString fillRoutePath(const QString& path, const QHash<QString, QString>& values, bool placeholders);

// The text of the URL preview: the scheme, the domain and the filled path.
QString previewUrl(const QString& path, const QHash<QString, QString>& values, const QString& domain,
                   bool https);

// The URL to open: built from its parts, so that a value cannot change the host or the scheme;
// invalid when the domain is not a host name.
QUrl routeUrl(const QString& path, const QHash<QString, QString>& values, const QString& domain, bool https);

} // namespace velmora::rails
