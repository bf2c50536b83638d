/*
 * Answers the pairing dialog from a polling callback, or puts a pair straight into the window's
 * acquisition session. The base class offers the callback the active modal widget until it returns
 * true, so a different dialog on top is left alone and the wait goes on.
 */
#include "MathPairingAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "ZRQVMainWindow.h"
#include "ZRQVMathDeviceSelectDlg.h"

namespace {

// By a click, as the operator does: the sync box's click is what applies the dialog's rule for
// the set-up box.
void setTicked(QWidget* dialog, const char* name, bool ticked) {
    auto* box = widgetOf<QCheckBox>(dialog, name);
    // A click toggles the box, so it is sent only when the state differs; a box already as wanted
    // gets no click.
    if (box->isChecked() != ticked) {
        QTest::mouseClick(box, Qt::LeftButton);
    }
}

}  // namespace

MathPairingAnswer::MathPairingAnswer(int device1, int device2, MathMeasuring measuring,
                                     int timeoutMs)
    : ModalAnswerBase(
          [device1, device2, measuring](QWidget* widget) {
              auto* dialog = qobject_cast<ZRQVMathDeviceSelectDlg*>(widget);
              if (dialog == nullptr) {
                  return false;
              }
              auto* probe1 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice1");
              auto* probe2 = widgetOf<QComboBox>(dialog, "m_pCbxMATHDevice2");
              // An id the list does not hold makes findData() return -1, which leaves the combo
              // box with nothing selected.
              probe1->setCurrentIndex(probe1->findData(device1));
              probe2->setCurrentIndex(probe2->findData(device2));
              // The sync box goes first: its click may change the set-up box, which would undo a
              // choice made there earlier.
              setTicked(dialog, "m_pKbxSyncMeasure", measuring != MathMeasuring::Apart);
              if (measuring == MathMeasuring::SyncAsSetUp) {
                  setTicked(dialog, "m_pKbxAutoSetSyncConfig", false);
              } else if (measuring == MathMeasuring::SyncSetUpByDialog) {
                  setTicked(dialog, "m_pKbxAutoSetSyncConfig", true);
                  setTicked(dialog, "m_pKbxAutoSelectDataType", true);
              }
              QTest::mouseClick(widgetOf<QPushButton>(dialog, "m_pBtnConfirm"), Qt::LeftButton);
              return true;
          },
          timeoutMs) {}

void pairProbes(ZRQVMainWindow* window, int probe1, int probe2) {
    MathPair::Pair pair;
    pair.probe1 = probe1;
    pair.probe2 = probe2;
    window->acquisitionSession().pairMath(pair);
}
