// The tree of a station configuration's units: the recorder at the root, its
// primary-equipment units under it and each unit's measuring groups under
// the unit. Every item carries its unit's ID (the root 0).
#pragma once

#include <QTreeWidget>

#include "platform/Export.h"
#include "platform/WinTypes.h"

class CSCFFile;

class WFDPRINT_API CUnitTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CUnitTreeCtrl(QWidget* parent = nullptr);

    // Remembers `scf` (may be null: an empty tree) and fills the tree from it.
    void SetConfig(CSCFFile* scf);
    // The first item whose unit is `id`, in pre-order from `from` (the item
    // itself, then each child's subtree); null when none.
    QTreeWidgetItem* FindUnitItem(DWORD id, QTreeWidgetItem* from) const;
    // Finds `id` from the root; a found item is expanded, scrolled into view
    // and selected. An ID the tree does not hold selects nothing.
    void SelectUnit(DWORD id);
    QTreeWidgetItem* GetSelectedItem() const;
    // The selected item's unit; 0 when nothing is selected.
    DWORD GetSelectedUnit() const;
    // The unit an item carries.
    static DWORD ItemUnit(const QTreeWidgetItem* item);

    CSCFFile* m_pSCF = nullptr;
};
