#pragma once
// The running client's system panels behind ShareFun: alerts as UIAlertView, overlay
// messages in the message overlay gStatusHud, the share sheet as UIActionSheet, the SMS
// composer and real text measuring. Only hooks nobody has set are filled, so a test that
// records the panels (PanelRecorder) keeps its own.
void installSystemPanels();
