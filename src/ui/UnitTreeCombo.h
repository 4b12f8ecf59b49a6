// The tree combo box whose drop-down is a CUnitTreeCtrl.
#pragma once

#include "ui/TreeComboBox.h"
#include "ui/UnitTreeCtrl.h"

class WFDPRINT_API CUnitTreeCombo : public CTreeComboBox {
    Q_OBJECT

public:
    explicit CUnitTreeCombo(QWidget* parent = nullptr) : CTreeComboBox(parent) {}
    CUnitTreeCtrl* GetUnitTree() { return static_cast<CUnitTreeCtrl*>(GetTreeCtrl()); }

protected:
    QTreeWidget* CreateTreeCtrl() override { return new CUnitTreeCtrl; }
};
