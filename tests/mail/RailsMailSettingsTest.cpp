/*
 * Checks how the mail settings block is put into and taken out of a Rails development.rb. The
 * first cases work on strings alone: inserting a block before the closing "end" line and removing
 * it must give back the starting text exactly. The later ones run the site functions on files in a
 * temporary home and compare both the file and the log line, since the log is where these calls
 * report success or refusal. Whether the application loads Action Mailer decides if a block is
 * written at all.
 */
#include "mail/RailsMailSettings.h"
#include "platform/SystemLog.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::mail::rails_mail;
using namespace Qt::StringLiterals;

namespace {
// The comment line holds "append" and "legend" so that a search for the bare letters "end" would
// find the wrong place. The text must finish with "end\n", because the cases below chop those 4
// characters to find where the block goes.
const QString kDevelopment = u"require \"active_support/core_ext/integer/time\"\n\n"
                             "Rails.application.configure do\n"
                             "  config.enable_reloading = true\n"
                             "  # Raises error for missing translations (append, legend)\n"
                             "end\n"_s;

// The leading blank line and the last line break belong to the block. Removal has to take both, or
// the file would grow with each configure and remove.
const QString kBlock2525 = u"\n  # Velmora Maildock Configuration - Auto-generated\n"
                           "  config.action_mailer.delivery_method = :smtp\n"
                           "  config.action_mailer.smtp_settings = {\n"
                           "    address: 'localhost',\n"
                           "    port: 2525,\n"
                           "    domain: 'localhost'\n"
                           "  }\n"
                           "  # End Velmora Maildock Configuration\n"_s;
} // namespace

TEST(RailsMailSettings, BlockText) {
    // Empty settings fall back to localhost and 2525.
    EXPECT_EQ(settingsBlock(hostSetting({}), portSetting({})), kBlock2525);
    EXPECT_EQ(portSetting({{u"port"_s, 1587}}), u"1587"_s);
}

TEST(RailsMailSettings, InsertThenRemoveRestoresTheFile) {
    const auto inserted = insertBlock(kDevelopment, u"localhost"_s, u"2525"_s);
    ASSERT_TRUE(inserted.has_value());
    EXPECT_EQ(*inserted, kDevelopment.chopped(4) + kBlock2525 + u"end\n"_s);
    EXPECT_EQ(removeBlock(*inserted), kDevelopment);
}

TEST(RailsMailSettings, ReconfiguringKeepsOneBlockOnTheNewPort) {
    const QString twice =
        *insertBlock(*insertBlock(kDevelopment, u"localhost"_s, u"2525"_s), u"localhost"_s, u"1587"_s);
    // The closing marker reads "# End Velmora", so this counts opening lines only.
    EXPECT_EQ(twice.count(u"# Velmora Maildock Configuration"_s), 1);
    EXPECT_TRUE(twice.contains(u"port: 1587,"_s));
    EXPECT_EQ(removeBlock(twice), kDevelopment);
}

TEST(RailsMailSettings, EarlierBlocksAreReplacedOnlyWhenConfiguring) {
    QString old = kDevelopment;
    // In this text the last "end" is the closing line, so the older block lands where a real one
    // would be.
    old.insert(
        old.lastIndexOf(u"end"_s),
        u"\n  # Velmora SMTP Configuration - Auto-generated\n  x = 1\n  # End Velmora SMTP Configuration\n"_s);
    // Plain removal knows just the current marker and leaves the older block alone; inserting a
    // new block is what clears it.
    EXPECT_EQ(removeBlock(old), old);
    const QString configured = *insertBlock(old, u"localhost"_s, u"2525"_s);
    EXPECT_FALSE(configured.contains(u"SMTP Configuration"_s));
    EXPECT_EQ(removeBlock(configured), kDevelopment);
}

TEST(RailsMailSettings, LoneMarkerAndWordsEndingInEndAreLeftAlone) {
    QString lone = kDevelopment;
    lone.insert(lone.lastIndexOf(u"end"_s), u"  # Velmora Maildock Configuration - Auto-generated\n"_s);
    // An opening marker without its closing line does not bound a block, so nothing is cut.
    EXPECT_EQ(removeBlock(lone), lone);
    const QString configured = *insertBlock(lone, u"localhost"_s, u"2525"_s);
    // There are now two opening markers and one closing one. Removal must start from the marker
    // nearest the closing line; starting from the first would take the lone line with it.
    EXPECT_EQ(removeBlock(configured), lone);
    // The closing line must hold the word alone: "legend", "# the end" and "weekend" do not count,
    // and without such a line there is no value.
    EXPECT_FALSE(insertBlock(u"legend\n# the end\nweekend\n"_s, u"h"_s, u"1"_s).has_value());
    const QString trailing = kDevelopment + u"# weekend notes\n"_s;
    // The closing line need not be the last one; what follows it keeps its place.
    EXPECT_TRUE(insertBlock(trailing, u"h"_s, u"1"_s)
                    ->endsWith(u"  # End Velmora Maildock Configuration\nend\n# weekend notes\n"_s));
}

TEST(RailsMailSettings, AnIndentedClosingEndTakesTheBlock) {
    const QString indented = u"  Rails.application.configure do\n"
                             "    if true\n"
                             "      config.x = 1\n"
                             "    end\n"
                             "  end\n"_s;
    const auto inserted = insertBlock(indented, u"localhost"_s, u"2525"_s);
    ASSERT_TRUE(inserted.has_value());
    // The 6 characters chopped are "  end\n". The block goes in ahead of the indentation, so the
    // closing line keeps its two blanks, and the inner "end" is passed over for the last one.
    EXPECT_EQ(*inserted, indented.chopped(6) + kBlock2525 + u"  end\n"_s);
    EXPECT_EQ(removeBlock(*inserted), indented);
    const QString tabbed = u"Rails.application.configure do\r\n\tconfig.x = 1\r\n\tend\r\n"_s;
    // The block is written with LF even here, while the closing line keeps its tab and CRLF.
    EXPECT_TRUE(insertBlock(tabbed, u"h"_s, u"1"_s)->endsWith(u"Configuration\n\tend\r\n"_s));
}

TEST(RailsMailSettings, FileWorkAndLogLines) {
    test::TempHome home;
    LogCapture log;
    const QString project = home.file(u"shop"_s);
    const QString file = project + u"/config/environments/development.rb"_s;
    // Nothing exists under the project yet, so this call can only log that the file was not found.
    configureSite(u"Shop"_s, project, {});
    EXPECT_TRUE(log.contains(u"Rails development.rb not found for site: Shop"_s));
    test::writeFile(file, kDevelopment.toUtf8());
    // Written before the next call because without an application.rb that loads Action Mailer no
    // block would be inserted.
    test::writeFile(project + u"/config/application.rb"_s, "require_relative \"boot\"\nrequire \"rails/all\"\n");
    configureSite(u"Shop"_s, project,
                  {{u"host"_s, u"localhost"_s}, {u"port"_s, 10025}, {u"server_type"_s, u"maildock"_s}});
    EXPECT_TRUE(log.contains(u"Configured Maildock for site: Shop on port 10025"_s));
    EXPECT_TRUE(test::readFile(file).contains("port: 10025,"));
    removeSiteConfiguration(u"Shop"_s, project);
    EXPECT_TRUE(log.contains(u"Removed Maildock configuration for site: Shop"_s));
    // Bytes are compared, so configuring and then removing must leave no trace in the file.
    EXPECT_EQ(test::readFile(file), kDevelopment.toUtf8());

    const QByteArray noEnd = "Rails.application.configure do\n  config.x = 1\n";
    test::writeFile(file, noEnd);
    configureSite(u"Shop"_s, project, {});
    EXPECT_TRUE(log.contains(u"Failed to configure Maildock for site Shop: development.rb has no closing \"end\" "
                             "line to put the settings before"_s));
    // A refusal leaves the file as it was, with no half-written block.
    EXPECT_EQ(test::readFile(file), noEnd);
}

// The block goes only where config.action_mailer is known; elsewhere the file stays as it is (an
// earlier block is taken out) and the log says why.
TEST(RailsMailSettings, OnlyApplicationsThatLoadActionMailerGetTheBlock) {
    struct Case {
        const char* application;
        const char* lock; // nullptr: no Gemfile.lock
        bool loads;
    };
    // With a lock file, both sources must agree: the application has to require the mailer,
    // uncommented, and the lock has to list actionmailer. Without one the application file decides
    // alone. The actionmailbox entry checks that a name sharing most of its letters is not taken
    // for a match.
    const Case cases[] = {
        {"require \"rails/all\"\n", "    actionmailer (7.0.8)\n", true},
        {"require 'rails/all'\n", nullptr, true},
        {"require \"rails\"\nrequire \"active_record/railtie\"\nrequire \"action_mailer/railtie\"\n",
         "  specs:\n    actionmailer (6.1.7)\n", true},
        // An API application: the railtie is commented out, though the rails gem brings actionmailer.
        {"require \"rails\"\nrequire \"active_record/railtie\"\n# require \"action_mailer/railtie\"\n",
         "    actionmailer (7.0.8)\n    rails (7.0.8)\n      actionmailer (= 7.0.8)\n", false},
        {"require \"rails/all\"\n", "    actionpack (7.0.8)\n    actionmailbox (7.0.8)\n", false},
        {"# require \"rails/all\"\n", nullptr, false},
    };
    for (const Case& c : cases) {
        // A new home for each case, so that a Gemfile.lock from the case before cannot affect one
        // that should have none.
        test::TempHome home;
        const QString project = home.file(u"app"_s);
        test::writeFile(project + u"/config/application.rb"_s, c.application);
        if (c.lock)
            test::writeFile(project + u"/Gemfile.lock"_s, c.lock);
        EXPECT_EQ(loadsActionMailer(project), c.loads) << c.application;
    }

    test::TempHome home;
    LogCapture log;
    const QString project = home.file(u"api"_s);
    EXPECT_FALSE(loadsActionMailer(project)); // no application.rb at all
    const QString file = project + u"/config/environments/development.rb"_s;
    // The file starts out configured, to show that the refusal also takes out a block written
    // earlier.
    const QByteArray withBlock = insertBlock(kDevelopment, u"localhost"_s, u"2525"_s)->toUtf8();
    test::writeFile(file, withBlock);
    test::writeFile(project + u"/config/application.rb"_s, "require \"rails\"\nrequire \"active_record/railtie\"\n");
    configureSite(u"Api"_s, project, {});
    EXPECT_EQ(test::readFile(file), kDevelopment.toUtf8());
    EXPECT_TRUE(log.contains(u"Mail capture not set up for site Api: the application does not load Action Mailer, so "
                             "its mail settings are left as they are"_s));
}
