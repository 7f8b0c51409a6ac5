/*
 * Exercises the edit model without a window. A test opens a model on the fixture's site, sets its
 * public fields as the sheet would, and calls saveChanges(), which either writes the site or
 * returns false and leaves a message. Certificate work is replaced by a callback that only records
 * the request, so the tests can tell when it is asked for and with which domains. The last test
 * checks the free functions that choose the notice texts.
 */
#include "EditSiteFixture.h"
#include "sites/sheets/EditSiteModel.h"

#include <QDir>

#include <functional>

using namespace velmora;
using namespace velmora::sites::sheets;
using namespace Qt::StringLiterals;

namespace {

struct EditSiteModelTest : ::testing::Test, test::EditSiteFixture {
    // Collects requests from every model opened in a test, so counts add up across several saves.
    // Since nothing acts on a request, hasSSL() changes only if the model itself sets it.
    QList<SslChange> certificateCalls;
    // loadSiteData() copies the site's current values into the model. A test must therefore
    // prepare the site before calling this, and a second open() in the same test sees what the
    // first save wrote.
    std::unique_ptr<EditSiteModel> open() {
        auto model = std::make_unique<EditSiteModel>(
            *context, *site, [this](ProjectSite&, const SslChange& c) { certificateCalls.append(c); });
        model->loadSiteData();
        return model;
    }
};

} // namespace

TEST_F(EditSiteModelTest, OpensWithTheSiteValuesAndItsOrganization) {
    site->setOrganizationId(zeta->uuidString());
    site->setHasSSL(true);
    auto model = open();
    EXPECT_EQ(model->name, u"Shop"_s);
    EXPECT_EQ(model->customDomain, u"shop.test"_s);
    EXPECT_EQ(model->selectedRubyEnvironment, ruby);
    EXPECT_EQ(model->selectedNodeEnvironment, node);
    EXPECT_EQ(model->selectedOrganization, zeta);
    EXPECT_EQ(model->selectedProjectType, ProjectType::Rails);
    EXPECT_TRUE(model->enableSSL);
    EXPECT_EQ(model->detectedProcfileType, ProcfileType::Procfile);
    // The Rubies are expected as the fixture added them, with "Ruby 3.3" ahead of "Old Ruby",
    // whereas the organizations below come by name although Zeta was inserted first.
    EXPECT_EQ(model->rubyRuntimes(), (QList<RuntimeEnvironment*>{ruby, otherRuby}));
    EXPECT_EQ(model->nodeRuntimes(), QList<RuntimeEnvironment*>{node});
    EXPECT_EQ(model->organizations(), (QList<Organization*>{acme, zeta}));
}

TEST_F(EditSiteModelTest, AnUnknownTypeOpensAsGenericAndAStaleOrganizationIsCleared) {
    // The stored spelling is lower case, as in "generic", so "Rails" with a capital matches no
    // type and the model falls back to Generic.
    site->setProjectTypeRawValue(u"Rails"_s);
    // A fresh UUID belongs to no organization in the store, which makes the site's reference
    // stale.
    site->setOrganizationId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    auto model = open();
    EXPECT_EQ(model->selectedProjectType, ProjectType::Generic);
    EXPECT_EQ(model->selectedOrganization, nullptr);
    // Nothing is edited here: saving alone replaces the unknown type with "generic" and clears the
    // stale organization on the site.
    ASSERT_TRUE(model->saveChanges()) << model->errorMessage.toStdString();
    EXPECT_EQ(site->projectTypeRawValue(), u"generic"_s);
    EXPECT_EQ(site->organizationId(), std::nullopt);
    EXPECT_EQ(stored(u"SELECT project_type_raw_value FROM project_sites"_s).toString(), u"generic"_s);
}

TEST_F(EditSiteModelTest, EachFailedCheckShowsItsMessageAndWritesNothing) {
    // This site shares Shop's folder. No row expects a message about that; only names, domains and
    // aliases are compared between sites.
    auto* other = new ProjectSite(u"Blog"_s, shopPath, u"blog.test"_s);
    other->addAlias(u"news.test"_s);
    context->insert(other);
    ASSERT_TRUE(context->save().ok());
    const struct {
        const char* name;
        std::function<void(EditSiteModel&)> change;
        QString message; // empty: the save goes through
    } cases[] = {
        {"blank name", [](EditSiteModel& m) { m.name = u" \t "_s; }, u"Site name is required"_s},
        {"no path", [](EditSiteModel& m) { m.projectPath.clear(); }, u"Project path is required"_s},
        {"no ruby", [](EditSiteModel& m) { m.selectedRubyEnvironment = nullptr; },
         u"Ruby environment selection is required"_s},
        {"blank domain", [](EditSiteModel& m) { m.customDomain = u"  "_s; }, u"Domain is required"_s},
        {"bad domain", [](EditSiteModel& m) { m.customDomain = u"shop test;rm"_s; },
         u"Invalid domain format"_s},
        {"other site's name", [](EditSiteModel& m) { m.name = u" Blog\t"_s; },
         u"A site with this name already exists"_s},
        {"other site's domain", [](EditSiteModel& m) { m.customDomain = u"Blog.test"_s; },
         u"The domain “Blog.test” is already used by the site “Blog”."_s},
        {"other site's alias", [](EditSiteModel& m) { m.customDomain = u"news.test"_s; },
         u"The domain “news.test” is already used by the site “Blog”."_s},
        {"missing folder", [&](EditSiteModel& m) { m.projectPath = home.file(u"gone"_s); },
         u"Project path does not exist"_s},
        {"rails without Procfile",
         [&](EditSiteModel& m) {
             // The folder made here is used again by the last row, so this row has to stay ahead
             // of it.
             QDir().mkpath(home.file(u"bare"_s));
             // Goes through the picker's handler because that also looks for a Procfile. Setting
             // projectPath alone, as the row above does, would keep the Procfile found when the
             // model was opened.
             m.handleProjectFolderSelection(home.file(u"bare"_s));
             // Mixed counts as a Rails project, so it needs a Procfile too; the Node.js row below
             // saves from the same folder without one.
             m.selectedProjectType = ProjectType::Mixed;
         },
         u"No Procfile found in project. Rails projects require a Procfile or Procfile.dev."_s},
        {"own name", [](EditSiteModel& m) { m.name = u"Shop"_s; }, {}},
        {"name differing in case", [](EditSiteModel& m) { m.name = u"blog"_s; }, {}},
        {"node type without Procfile",
         [&](EditSiteModel& m) {
             m.handleProjectFolderSelection(home.file(u"bare"_s));
             m.selectedProjectType = ProjectType::NodeJs;
         },
         {}},
    };
    // The rows run in order on one site, and those with an empty message really save. After "name
    // differing in case" the site is called "blog", and the last row starts from that.
    for (const auto& c : cases) {
        // Read again for each row because the saving rows can rename the site.
        const QString nameBefore = site->name();
        auto model = open();
        c.change(*model);
        const bool saved = model->saveChanges();
        EXPECT_EQ(saved, c.message.isEmpty()) << c.name;
        EXPECT_EQ(model->errorMessage, c.message) << c.name;
        if (!saved)
            EXPECT_EQ(site->name(), nameBefore) << c.name;
        // The loading flag must be down after a refusal as well as after a save.
        EXPECT_FALSE(model->isLoading) << c.name;
    }
}

TEST_F(EditSiteModelTest, ASaveStoresTheTrimmedValuesAndExactlyTheChosenEnvironments) {
    site->addEnvironment(otherRuby); // replaces the Ruby one; link both kinds again below
    // Links two Rubies at once, which the model's single Ruby choice cannot express. The save must
    // then replace the whole list: ruby and node go, and only otherRuby stays.
    site->setEnvironments({ruby, otherRuby, node});
    ASSERT_TRUE(context->save().ok());
    auto model = open();
    model->name = u"  Corner Shop\t"_s;
    model->customDomain = u" corner.test "_s;
    model->selectedRubyEnvironment = otherRuby;
    model->selectedNodeEnvironment = nullptr;
    model->selectedOrganization = acme;
    model->selectedProjectType = ProjectType::NodeJs; // a Gemfile-less folder with a Ruby: kept as chosen
    model->autoStart = true;
    ASSERT_TRUE(model->saveChanges()) << model->errorMessage.toStdString();
    EXPECT_EQ(site->name(), u"Corner Shop"_s);
    EXPECT_EQ(site->domain(), u"corner.test"_s);
    EXPECT_EQ(site->projectPath(), shopPath);
    EXPECT_EQ(site->environments(), QList<RuntimeEnvironment*>{otherRuby});
    EXPECT_EQ(site->projectType(), ProjectType::NodeJs);
    EXPECT_EQ(site->organizationId(), acme->uuidString());
    EXPECT_TRUE(site->autoStart());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(stored(u"SELECT name FROM project_sites"_s).toString(), u"Corner Shop"_s);
    EXPECT_EQ(context->fetch<RuntimeEnvironment>().size(), 3); // unlinked, not deleted
    EXPECT_TRUE(certificateCalls.isEmpty());                   // the SSL choice did not change
}

TEST_F(EditSiteModelTest, ARefusedSaveKeepsTheSheetOpenAndPutsTheRecordBack) {
    // The values chosen below pass the model's checks, so the failure comes from the database, at
    // the point where the record has to be restored.
    refuseSiteUpdates();
    auto model = open();
    model->name = u"Renamed"_s;
    model->customDomain = u"renamed.test"_s;
    model->selectedNodeEnvironment = nullptr;
    model->selectedProjectType = ProjectType::Generic;
    EXPECT_FALSE(model->saveChanges());
    // Only the prefix is compared, as the rest of the message comes from the store.
    EXPECT_TRUE(model->errorMessage.startsWith(u"Failed to save changes: "_s))
        << model->errorMessage.toStdString();
    EXPECT_FALSE(model->isLoading);
    EXPECT_EQ(site->name(), u"Shop"_s);
    EXPECT_EQ(site->domain(), u"shop.test"_s);
    // The links must come back as well as the plain fields: Node was deselected above and has to
    // be on the site again.
    EXPECT_EQ(site->environments(), (QList<RuntimeEnvironment*>{ruby, node}));
    EXPECT_EQ(site->projectType(), ProjectType::Rails);
    EXPECT_EQ(model->name, u"Renamed"_s); // the sheet keeps what the user typed
    EXPECT_EQ(stored(u"SELECT name FROM project_sites"_s).toString(), u"Shop"_s);
}

TEST_F(EditSiteModelTest, TheSslChoiceDecidesTheCertificateWork) {
    // Only the domain changes: no certificate work.
    auto model = open();
    model->customDomain = u"market.test"_s;
    ASSERT_TRUE(model->saveChanges());
    EXPECT_TRUE(certificateCalls.isEmpty());

    // SSL on for a .test domain under a new name: the work gets both domains.
    model = open();
    // The first save left the site at market.test, so that is the previous domain expected below,
    // not the fixture's shop.test.
    model->customDomain = u"bazaar.test"_s;
    model->enableSSL = true;
    ASSERT_TRUE(model->saveChanges());
    // An ASSERT, because the lines below index the list and an empty one has no element 0.
    ASSERT_EQ(certificateCalls.size(), 1);
    EXPECT_TRUE(certificateCalls[0].enable);
    EXPECT_EQ(certificateCalls[0].newDomain, u"bazaar.test"_s);
    EXPECT_TRUE(certificateCalls[0].domainChanged);
    EXPECT_EQ(certificateCalls[0].previousDomain, u"market.test"_s);
    EXPECT_FALSE(site->hasSSL()); // the certificate work sets it

    // SSL on for a domain outside .test: only the flag, stored at once.
    model = open();
    // This name does not end in .test. The site's flag is still false, as the recorded request was
    // never carried out, so enabling SSL is a change again; yet the count stays at 1 and the model
    // sets the flag itself.
    model->customDomain = u"shop.localhost.dev"_s;
    model->enableSSL = true;
    ASSERT_TRUE(model->saveChanges());
    EXPECT_EQ(certificateCalls.size(), 1);
    EXPECT_TRUE(site->hasSSL());
    EXPECT_EQ(stored(u"SELECT has_ssl FROM project_sites"_s).toInt(), 1);
}

TEST_F(EditSiteModelTest, TheFolderPickerSetsThePathAndDetectsTheProcfile) {
    auto model = open();
    // An empty path with an error text means the picker failed, while an empty path alone, further
    // down, means the user cancelled. Neither may touch the path already chosen.
    model->handleProjectFolderSelection({}, u"The folder is not readable"_s);
    EXPECT_EQ(model->errorMessage, u"Failed to select project folder: The folder is not readable"_s);
    EXPECT_EQ(model->projectPath, shopPath);
    model->handleProjectFolderSelection({}); // cancelled
    EXPECT_EQ(model->projectPath, shopPath);
    // With both files in the folder, Procfile.dev is the one reported.
    test::writeFile(home.file(u"both/Procfile"_s), "web: x\n");
    test::writeFile(home.file(u"both/Procfile.dev"_s), "web: x\n");
    model->handleProjectFolderSelection(home.file(u"both"_s));
    EXPECT_EQ(model->projectPath, home.file(u"both"_s));
    EXPECT_EQ(model->detectedProcfileType, ProcfileType::ProcfileDev);
}

TEST(EditSiteNotices, ProcfileNoticeAndEnvironmentSummary) {
    using Kind = ProcfileNotice::Kind;
    // The rows show the order of precedence: a detected file gives Found even with an empty path;
    // with nothing detected, an empty path gives no notice; otherwise the project type picks the
    // wording.
    const struct {
        std::optional<ProcfileType> detected;
        QString path;
        ProjectType type;
        std::optional<Kind> kind;
        QString text;
    } cases[] = {
        {ProcfileType::ProcfileDev, {}, ProjectType::Generic, Kind::Found, u"Found Procfile.dev"_s},
        {ProcfileType::Procfile, u"/p"_s, ProjectType::Rails, Kind::Found, u"Found Procfile"_s},
        {std::nullopt, {}, ProjectType::Rails, std::nullopt, {}},
        {std::nullopt, u"/p"_s, ProjectType::Mixed, Kind::RailsMissing,
         u"No Procfile found - Rails projects require a Procfile or Procfile.dev"_s},
        {std::nullopt, u"/p"_s, ProjectType::NodeJs, Kind::NodeMissing,
         u"No Procfile found - Node.js projects can use package.json scripts"_s},
        {std::nullopt, u"/p"_s, ProjectType::Generic, Kind::OtherMissing,
         u"No Procfile found - may be optional for this project type"_s},
    };
    for (const auto& c : cases) {
        const auto notice = procfileNotice(c.detected, c.path, c.type);
        // Stops the test on a mismatch, since the block below dereferences c.kind and an
        // unexpected notice would find it empty.
        ASSERT_EQ(notice.has_value(), c.kind.has_value()) << c.text.toStdString();
        if (notice) {
            EXPECT_EQ(notice->kind, *c.kind);
            EXPECT_EQ(notice->text, c.text);
        }
    }
    EXPECT_TRUE(environmentSummary(true, true)->startsWith(u"This site uses both Ruby and Node.js"_s));
    EXPECT_TRUE(environmentSummary(true, false)->startsWith(u"This site uses only Ruby."_s));
    // Node.js alone gives a text that is present but empty, while no environment at all gives no
    // value. The two results are different and callers can tell them apart.
    EXPECT_EQ(environmentSummary(false, true), QString());
    EXPECT_EQ(environmentSummary(false, false), std::nullopt);
}
