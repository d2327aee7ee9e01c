// The Highlight Rules dialog over a real trace list: adding, editing, switching off and
// removing rules, OK storing them in the settings and colouring the rows, Cancel keeping them.
#include "traceview/gui/highlight_rules_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "list_test_support.h"
#include "traceview/gui/row_colours.h"
#include "traceview/gui/trace_list_widget.h"

namespace traceview::testing {
namespace {

// The button is matched on its text with '&' mnemonic markers removed, and the first match is
// clicked. If none matches, the test fails and this returns.
void Click(QWidget& dialog, const QString& text) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text().remove('&') == text) return button->click();
    }
    QFAIL(qPrintable("no button " + text));
}

const RowColour kGreen{170, 255, 170};
const RowColour kBlue{170, 210, 255};

// Two enabled rules: module "DRV" in green and text "boot" in blue.
HighlightRules TwoRules() {
    HighlightRules rules;
    rules.Set({{{true, kHighlightModule, "DRV"}, kGreen}, {{true, kHighlightText, "boot"}, kBlue}});
    return rules;
}

// The rules are set before the rows are fed. The constructor waits until publication is finished
// so the backgrounds can be read.
struct ListWithRules {
    ListWithRules() : list(setup.view) {
        setup.view.SetMoreHighlights(TwoRules());
        FeedBlock(setup.view, {"DRV 12:00:00,000 started", "EMIT 12:00:01,000 boot",
                               "EMIT 12:00:02,000 error"});
        list.show();
        QTRY_VERIFY(!list.Model().PublicationPending());
    }
    // Only the text column is checked, and its background colour is read through the model.
    QColor Background(int row) const {
        return list.model()
            ->index(row, kColumnText)
            .data(Qt::BackgroundRole)
            .value<QBrush>()
            .color();
    }

    ListSetup setup;
    TraceListWidget list;
};

}  // namespace

class HighlightRulesDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void showsTheRulesInTheirColours() {
        HighlightRulesDialog dialog(TwoRules());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Highlight Rules"));
        QListWidget& list = dialog.RuleList();
        QCOMPARE(list.count(), 2);
        // Items read "Column contains “pattern”" with curly quotes, are filled with the rule's
        // colour, and are checked while the rule is enabled.
        QCOMPARE(list.item(0)->text(), QStringLiteral("Module contains \u201CDRV\u201D"));
        QCOMPARE(list.item(1)->text(), QStringLiteral("Text contains \u201Cboot\u201D"));
        QCOMPARE(list.item(1)->background().color(), ToQColor(kBlue));
        QCOMPARE(list.item(0)->checkState(), Qt::Checked);
        QCOMPARE(dialog.Rules(), TwoRules().Rules());
    }

    // Each change as the user makes it, then OK: the view takes the rules, stores them and
    // the rows show the new colours.
    void okAppliesAndStoresTheChanges() {
        // Row 0 matches the DRV module rule and row 1 matches the "boot" text rule.
        ListWithRules rows;
        QCOMPARE(rows.Background(0), ToQColor(kGreen));
        QCOMPARE(rows.Background(1), ToQColor(kBlue));
        // Modal dialogs block inside their event loop, so each handler is registered before the
        // click that opens the next modal. The editor's handler registers the one for the rules
        // dialog that comes back after it.
        WhenModalShown([](QWidget& rulesDialog) {
            auto& dialog = static_cast<HighlightRulesDialog&>(rulesDialog);
            dialog.RuleList().item(0)->setCheckState(Qt::Unchecked);  // DRV off
            dialog.RuleList().setCurrentRow(1);
            Click(dialog, "Remove");  // "boot" goes
            WhenModalShown([&dialog](QWidget& editor) {
                auto& rule = static_cast<HighlightRuleEditor&>(editor);
                rule.PatternField().setText(QStringLiteral("ERROR"));
                rule.ColourBox().setCurrentIndex(3);
                Click(editor, "OK");
                // The rules dialog is the modal one again once the editor has closed.
                WhenModalShown([](QWidget& again) { Click(again, "OK"); });
            });
            Click(dialog, "Add...");
        });
        rows.list.EditHighlightRules();
        // The disabled DRV rule stays in place and the added rule goes at the end.
        const std::vector<ColouredRule>& rules = rows.setup.view.MoreHighlights().Rules();
        QCOMPARE(rules.size(), size_t(2));
        QCOMPARE(rules[0].rule, (HighlightRule{false, kHighlightModule, "DRV"}));
        QCOMPARE(rules[1].rule, (HighlightRule{true, kHighlightText, "ERROR"}));
        QCOMPARE(rules[1].colour, HighlightPalette()[3]);
        // The text rule "ERROR" colours the row whose text is "error", so rows match regardless of
        // case.
        QTRY_COMPARE(rows.Background(2), ToQColor(HighlightPalette()[3]));
        // Row 0 loses green because its rule is now off, and row 1 loses blue because its rule was
        // removed.
        QVERIFY(rows.Background(0) != ToQColor(kGreen));
        QVERIFY(rows.Background(1) != ToQColor(kBlue));
        // Loading the settings again gives the same rules, which shows that OK stored them.
        QCOMPARE(HighlightRules::Load(rows.setup.settings).Rules(), rules);
    }

    void editChangesTheSelectedRule() {
        HighlightRulesDialog dialog(TwoRules());
        dialog.RuleList().setCurrentRow(0);
        WhenModalShown([](QWidget& editor) {
            auto& rule = static_cast<HighlightRuleEditor&>(editor);
            QCOMPARE(rule.PatternField().text(), QStringLiteral("DRV"));
            // Column index 1 is the text column, as the expected kHighlightText below shows.
            rule.ColumnBox().setCurrentIndex(1);
            rule.PatternField().setText(QStringLiteral("warn"));
            Click(editor, "OK");
        });
        dialog.EditSelectedRule();
        QCOMPARE(dialog.Rules()[0].rule, (HighlightRule{true, kHighlightText, "warn"}));
        // Editing changes the column and pattern but keeps the rule's colour.
        QCOMPARE(dialog.Rules()[0].colour, kGreen);
        QCOMPARE(dialog.RuleList().item(0)->text(),
                 QStringLiteral("Text contains \u201Cwarn\u201D"));
    }

    // The rule removed inside the dialog comes back, because Cancel leaves the view's rules as
    // they were.
    void cancelKeepsTheRules() {
        ListWithRules rows;
        WhenModalShown([](QWidget& dialog) {
            static_cast<HighlightRulesDialog&>(dialog).RuleList().setCurrentRow(0);
            Click(dialog, "Remove");
            Click(dialog, "Cancel");
        });
        rows.list.EditHighlightRules();
        QCOMPARE(rows.setup.view.MoreHighlights().Rules(), TwoRules().Rules());
    }

    // A colour that is no longer in the palette, kept in the settings, stays selected.
    void theEditorKeepsAColourOutsideThePalette() {
        // A colour that is not in HighlightPalette and is given to the editor is returned
        // unchanged.
        const RowColour odd{200, 240, 200};
        HighlightRuleEditor editor({{true, kHighlightModule, "X"}, odd});
        QCOMPARE(editor.Rule().colour, odd);
    }
};

}  // namespace traceview::testing

// Creates the Qt application and runs every private slot as a test.
QTEST_MAIN(traceview::testing::HighlightRulesDialogTest)
#include "highlight_rules_dialog_test.moc"
