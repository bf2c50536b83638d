#pragma once
// The operator's answer to the MATH pairing dialog the page button opens: probe 1 and probe 2
// chosen by device id, the boxes ticked for the way the pair measures, then "确定".
//
//   MathPairingAnswer pairing(1, 2, MathMeasuring::SyncSetUpByDialog);
//   QTest::mouseClick(toMath, Qt::LeftButton);
//   ASSERT_TRUE(pairing.answered());
//
// MainWindowDriver::enterMathPage does all of that and checks the page is shown.

#include "ModalAnswer.h"

// How the pair measures. Apart: "同步测厚" cleared, the window combines the two probes'
// positions (the dialog then clears and hides "自动配置同步参数" itself). SyncAsSetUp: "同步测厚"
// ticked, "自动配置同步参数" cleared, so the dialog sends nothing and the controllers' SYNC
// set-up stays as it is. SyncSetUpByDialog: "同步测厚", "自动配置同步参数" and "自动选择输出数据"
// ticked: the dialog sets the SYNC port up and chooses the output data itself.
enum class MathMeasuring { Apart, SyncAsSetUp, SyncSetUpByDialog };

class MathPairingAnswer : public ModalAnswerBase {
  public:
    MathPairingAnswer(int device1, int device2, MathMeasuring measuring = MathMeasuring::Apart,
                      int timeoutMs = 30000);
};

class ZRQVMainWindow;

// The pair as a confirmed pairing leaves it in the window's acquisition session (measuring
// apart), without the dialog: for tests of what the page does with a pair.
void pairProbes(ZRQVMainWindow* window, int probe1, int probe2);
