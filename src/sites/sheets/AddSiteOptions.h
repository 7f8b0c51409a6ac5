#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velmora::sites::sheets {

// The fixed choices of the add-site wizard. Every list is in the order the wizard shows it; a raw
// value is the identity of a list item and is never stored or sent anywhere.

// The tint of an option's symbol, one of the toolkit's standard named colours.
enum class OptionColor { Red, Blue, Green, Orange, Cyan, Purple, Pink, Gray };

// How an option presents itself on its card or row.
struct OptionLook {
    QString displayName;
    QString description;
    QString icon; // symbol name
    OptionColor color;
};

enum class WizardStep { Template = 0, Framework = 1, Configuration = 2 };
enum class SiteTemplate { NewRails, LinkExisting, CloneGit };
enum class RailsConfiguration { Standard, Api, Minimal };
enum class RailsPreset {
    TailwindImportmap,
    BootstrapEsbuild,
    SassWebpack,
    BulmaRollup,
    PostcssImportmap,
    NoCssImportmap,
    Custom
};
enum class CSSFramework { None, Tailwind, Bootstrap, Bulma, Postcss, Sass };
enum class JSFramework { Importmap, Bun, Webpack, Esbuild, Rollup };

QList<WizardStep> allWizardSteps();
QList<SiteTemplate> allSiteTemplates();
QList<RailsConfiguration> allRailsConfigurations();
QList<RailsPreset> allRailsPresets();
QList<CSSFramework> allCSSFrameworks();
QList<JSFramework> allJSFrameworks();

int rawValue(WizardStep step);
QString rawValue(SiteTemplate value);
QString rawValue(RailsConfiguration value);
QString rawValue(RailsPreset value);
QString rawValue(CSSFramework value);
QString rawValue(JSFramework value);

// Exact, case-sensitive matches of the raw values; anything else gives none.
std::optional<WizardStep> wizardStepFromRaw(int raw);
std::optional<SiteTemplate> siteTemplateFromRaw(const QString& raw);
std::optional<RailsConfiguration> railsConfigurationFromRaw(const QString& raw);
std::optional<RailsPreset> railsPresetFromRaw(const QString& raw);
std::optional<CSSFramework> cssFrameworkFromRaw(const QString& raw);
std::optional<JSFramework> jsFrameworkFromRaw(const QString& raw);

OptionLook lookOf(SiteTemplate value);
OptionLook lookOf(RailsConfiguration value);
OptionLook lookOf(RailsPreset value);
QString displayName(CSSFramework value);
QString displayName(JSFramework value);

// The pair a preset stands for; none for Custom, which keeps the current picks.
std::optional<CSSFramework> cssFrameworkOf(RailsPreset preset);
std::optional<JSFramework> jsFrameworkOf(RailsPreset preset);

} // namespace velmora::sites::sheets
