// Tests of the settings dialog and the link dialog with real widgets.
#include <QtTest>
class TestDialogs : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
