#pragma once
// Small helpers the windows share.

class QWidget;

// Sets Enabled of each direct child control of Container, first to last; children of
// children are not visited.
void SetPanelEnabled(QWidget& Container, bool Value);
