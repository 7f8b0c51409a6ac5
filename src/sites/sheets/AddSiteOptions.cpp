/*
 * Keeps the wizard's fixed choices and answers lookups on them. The enums with text raw values
 * each have a constexpr table of value and raw text, and three small templates scan such a table
 * to give the raw text of a value, the value of a raw text, or the list of values. Listing,
 * writing and parsing therefore share one source and cannot drift apart. Display texts, symbols
 * and the tools behind a preset come from switches instead, so a new enumerator needs a table row
 * as well as a case in each switch over its type. There is no mutable state, so the functions can
 * be called in any order.
 */
#include "sites/sheets/AddSiteOptions.h"

#include <array>

namespace velmora::sites::sheets {
namespace {

// One table entry. `raw` points at a string literal, which lives as long as the program, so rows
// can be constexpr and nothing has to be freed.
template <typename E> struct Row {
    E value;
    const char* raw;
};

// Scans from the first row and stops at the first match; N is deduced from the table, so one
// template serves tables of different length. A value without a row gives a null QString instead
// of failing.
template <typename E, std::size_t N> QString rawOf(const std::array<Row<E>, N>& rows, E value) {
    for (const auto& row : rows)
        if (row.value == value)
            return QString::fromLatin1(row.raw);
    return {};
}

// The reverse of rawOf, comparing in place without building a QString per row. With
// kConfigurations, "api" fails against "standard", matches the second row and gives Api. An empty
// text matches no row, because no table has an empty raw text.
template <typename E, std::size_t N>
std::optional<E> fromRaw(const std::array<Row<E>, N>& rows, const QString& raw) {
    for (const auto& row : rows)
        if (raw == QLatin1String(row.raw))
            return row.value;
    return std::nullopt;
}

// Builds a new list on each call, in row order, so an index into the list is also the index of the
// row. The pickers of the framework step rely on that to turn an item index back into a value.
template <typename E, std::size_t N> QList<E> valuesOf(const std::array<Row<E>, N>& rows) {
    QList<E> values;
    for (const auto& row : rows)
        values.append(row.value);
    return values;
}

// Row order is the order in which callers list the values. The row count is spelled out: a row too
// many fails to compile, while a count larger than the rows leaves zero-filled entries, meaning
// the first enumerator with a null `raw`.
constexpr std::array<Row<SiteTemplate>, 3> kTemplates{{{SiteTemplate::NewRails, "new_rails"},
                                                       {SiteTemplate::LinkExisting, "link_existing"},
                                                       {SiteTemplate::CloneGit, "clone_git"}}};
constexpr std::array<Row<RailsConfiguration>, 3> kConfigurations{{{RailsConfiguration::Standard, "standard"},
                                                                  {RailsConfiguration::Api, "api"},
                                                                  {RailsConfiguration::Minimal, "minimal"}}};
// These raw texts also become the object names of the preset rows, so changing one changes how a
// row is found by name. Custom stands last and is therefore listed last.
constexpr std::array<Row<RailsPreset>, 7> kPresets{{{RailsPreset::TailwindImportmap, "tailwind_importmap"},
                                                    {RailsPreset::BootstrapEsbuild, "bootstrap_esbuild"},
                                                    {RailsPreset::SassWebpack, "sass_webpack"},
                                                    {RailsPreset::BulmaRollup, "bulma_rollup"},
                                                    {RailsPreset::PostcssImportmap, "postcss_importmap"},
                                                    {RailsPreset::NoCssImportmap, "no_css_importmap"},
                                                    {RailsPreset::Custom, "custom"}}};
// Row positions double as item indexes in the CSS picker: Bulma, the fourth row, is item 3.
constexpr std::array<Row<CSSFramework>, 6> kCss{{{CSSFramework::None, "none"},
                                                 {CSSFramework::Tailwind, "tailwind"},
                                                 {CSSFramework::Bootstrap, "bootstrap"},
                                                 {CSSFramework::Bulma, "bulma"},
                                                 {CSSFramework::Postcss, "postcss"},
                                                 {CSSFramework::Sass, "sass"}}};
constexpr std::array<Row<JSFramework>, 5> kJs{{{JSFramework::Importmap, "importmap"},
                                               {JSFramework::Bun, "bun"},
                                               {JSFramework::Webpack, "webpack"},
                                               {JSFramework::Esbuild, "esbuild"},
                                               {JSFramework::Rollup, "rollup"}}};

// Names and descriptions are decoded as UTF-8, so they may hold characters outside ASCII; the
// symbol name is read as Latin-1 and must stay within it.
OptionLook look(const char* name, const char* description, const char* icon, OptionColor color) {
    return {QString::fromUtf8(name), QString::fromUtf8(description), QString::fromLatin1(icon), color};
}

} // namespace

// Steps have no table because their raw value is the enumerator's own number; this list has to be
// kept in step with the enum by hand.
QList<WizardStep> allWizardSteps() {
    return {WizardStep::Template, WizardStep::Framework, WizardStep::Configuration};
}
QList<SiteTemplate> allSiteTemplates() {
    return valuesOf(kTemplates);
}
QList<RailsConfiguration> allRailsConfigurations() {
    return valuesOf(kConfigurations);
}
QList<RailsPreset> allRailsPresets() {
    return valuesOf(kPresets);
}
QList<CSSFramework> allCSSFrameworks() {
    return valuesOf(kCss);
}
QList<JSFramework> allJSFrameworks() {
    return valuesOf(kJs);
}

// The enumerators are given the numbers 0 to 2 explicitly, so the cast alone yields the raw value.
int rawValue(WizardStep step) {
    return static_cast<int>(step);
}
// This and the overloads below differ only in the table they hand to rawOf; the argument type
// picks the table.
QString rawValue(SiteTemplate value) {
    return rawOf(kTemplates, value);
}
QString rawValue(RailsConfiguration value) {
    return rawOf(kConfigurations, value);
}
QString rawValue(RailsPreset value) {
    return rawOf(kPresets, value);
}
QString rawValue(CSSFramework value) {
    return rawOf(kCss, value);
}
QString rawValue(JSFramework value) {
    return rawOf(kJs, value);
}

std::optional<WizardStep> wizardStepFromRaw(int raw) {
    // The range is checked before the cast, since a cast would accept other numbers and produce a
    // step that does not exist: 2 gives Configuration, 3 and -1 give none. The upper bound has to
    // grow with the enum.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<WizardStep>(raw);
}
// Undoes rawValue: the raw texts within a table are distinct, so a value written out and parsed
// again comes back unchanged.
std::optional<SiteTemplate> siteTemplateFromRaw(const QString& raw) {
    return fromRaw(kTemplates, raw);
}
std::optional<RailsConfiguration> railsConfigurationFromRaw(const QString& raw) {
    return fromRaw(kConfigurations, raw);
}
std::optional<RailsPreset> railsPresetFromRaw(const QString& raw) {
    return fromRaw(kPresets, raw);
}
std::optional<CSSFramework> cssFrameworkFromRaw(const QString& raw) {
    return fromRaw(kCss, raw);
}
std::optional<JSFramework> jsFrameworkFromRaw(const QString& raw) {
    return fromRaw(kJs, raw);
}

// The switch has no default, which lets a compiler warn when an enumerator has no case.
OptionLook lookOf(SiteTemplate value) {
    switch (value) {
    case SiteTemplate::NewRails:
        return look("New Rails Project", "Start a fresh Rails project.", "plus.square.fill",
                    OptionColor::Red);
    case SiteTemplate::LinkExisting:
        return look("Link existing project", "Link an existing project on your machine.", "folder.fill",
                    OptionColor::Blue);
    case SiteTemplate::CloneGit:
        return look("Clone from Git Repository", "Clone a repository from Git.", "arrow.down.circle.fill",
                    OptionColor::Green);
    }
    // Reached only by a value outside the enum; the result has empty texts and the zero colour,
    // Red.
    return {};
}

OptionLook lookOf(RailsConfiguration value) {
    switch (value) {
    case RailsConfiguration::Standard:
        return look("Standard Rails App",
                    "Full-featured Rails application with views, assets, and all components", "app.fill",
                    OptionColor::Blue);
    case RailsConfiguration::Api:
        return look("API Only", "Lightweight Rails API without views or asset pipeline", "server.rack",
                    OptionColor::Green);
    case RailsConfiguration::Minimal:
        return look("Minimal Rails App", "Minimal Rails setup with only essential components", "cube.fill",
                    OptionColor::Orange);
    }
    return {};
}

OptionLook lookOf(RailsPreset value) {
    switch (value) {
    case RailsPreset::TailwindImportmap:
        return look("Tailwind + Import Maps", "Modern utility-first CSS with simple JS imports",
                    "paintbrush.pointed.fill", OptionColor::Cyan);
    case RailsPreset::BootstrapEsbuild:
        return look("Bootstrap + esbuild", "Popular CSS framework with fast JS bundling",
                    "square.grid.3x3.fill", OptionColor::Purple);
    case RailsPreset::SassWebpack:
        return look("Sass + Webpack", "Powerful CSS preprocessing with full-featured bundling",
                    "gear.badge.checkmark", OptionColor::Pink);
    case RailsPreset::BulmaRollup:
        return look("Bulma + Rollup", "Modern CSS framework with efficient JS bundling",
                    "cube.transparent.fill", OptionColor::Green);
    case RailsPreset::PostcssImportmap:
        return look("PostCSS + Import Maps", "Future CSS features with simple JS imports", "wand.and.stars",
                    OptionColor::Orange);
    case RailsPreset::NoCssImportmap:
        return look("No CSS + Import Maps", "Minimal setup with just Import Maps", "minus.circle.fill",
                    OptionColor::Gray);
    case RailsPreset::Custom:
        return look("Custom Configuration", "Choose your own CSS and JavaScript tools", "slider.horizontal.3",
                    OptionColor::Blue);
    }
    return {};
}

// Text for people, kept apart from the raw value: Postcss shows as "PostCSS" while its raw text is
// "postcss".
QString displayName(CSSFramework value) {
    switch (value) {
    case CSSFramework::None:
        return QStringLiteral("No CSS Framework");
    case CSSFramework::Tailwind:
        return QStringLiteral("Tailwind CSS");
    case CSSFramework::Bootstrap:
        return QStringLiteral("Bootstrap");
    case CSSFramework::Bulma:
        return QStringLiteral("Bulma");
    case CSSFramework::Postcss:
        return QStringLiteral("PostCSS");
    case CSSFramework::Sass:
        return QStringLiteral("Sass");
    }
    return {};
}

QString displayName(JSFramework value) {
    switch (value) {
    case JSFramework::Importmap:
        return QStringLiteral("Import Maps");
    case JSFramework::Bun:
        return QStringLiteral("Bun");
    case JSFramework::Webpack:
        return QStringLiteral("Webpack");
    case JSFramework::Esbuild:
        return QStringLiteral("esbuild");
    case JSFramework::Rollup:
        return QStringLiteral("Rollup");
    }
    return {};
}

// Two kinds of "nothing" must be told apart: NoCssImportmap gives CSSFramework::None, a real pick
// that replaces the current one, while Custom gives an empty optional, meaning there is nothing to
// apply.
std::optional<CSSFramework> cssFrameworkOf(RailsPreset preset) {
    switch (preset) {
    case RailsPreset::TailwindImportmap:
        return CSSFramework::Tailwind;
    case RailsPreset::BootstrapEsbuild:
        return CSSFramework::Bootstrap;
    case RailsPreset::SassWebpack:
        return CSSFramework::Sass;
    case RailsPreset::BulmaRollup:
        return CSSFramework::Bulma;
    case RailsPreset::PostcssImportmap:
        return CSSFramework::Postcss;
    case RailsPreset::NoCssImportmap:
        return CSSFramework::None;
    case RailsPreset::Custom:
        break;
    }
    return std::nullopt;
}

// Three presets share Importmap. No preset leads to Bun, so it can only come from a direct choice
// of the JavaScript tool.
std::optional<JSFramework> jsFrameworkOf(RailsPreset preset) {
    switch (preset) {
    case RailsPreset::TailwindImportmap:
    case RailsPreset::PostcssImportmap:
    case RailsPreset::NoCssImportmap:
        return JSFramework::Importmap;
    case RailsPreset::BootstrapEsbuild:
        return JSFramework::Esbuild;
    case RailsPreset::SassWebpack:
        return JSFramework::Webpack;
    case RailsPreset::BulmaRollup:
        return JSFramework::Rollup;
    case RailsPreset::Custom:
        break;
    }
    return std::nullopt;
}

} // namespace velmora::sites::sheets
