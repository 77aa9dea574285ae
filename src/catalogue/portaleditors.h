#pragma once
#include "catalogue/recordeditor.h"

// The four portal record windows: each is the record editor with its own
// design (tables, boxes, requests, pickers, rights and local copy).

// Goods on the portal "商品登记", copied into the local table XIMU.
class FrmXIMU_WEB : public RecordEditor {
    Q_OBJECT
public:
    FrmXIMU_WEB();
    static EditorDesign makeDesign();
};

// Brands on the portal "品牌登记"; only VIP members add.
class FrmMUMU_WEB : public RecordEditor {
    Q_OBJECT
public:
    FrmMUMU_WEB();
    static EditorDesign makeDesign();
};

// Pictures on the portal "图片登记": one unpaged list, no pickers.
class FrmTUPI_WEB : public RecordEditor {
    Q_OBJECT
public:
    FrmTUPI_WEB();
    static EditorDesign makeDesign();
};

// Services on the portal "服务登记", copied into the local table FUWU.
class FrmFUWU_WEB : public RecordEditor {
    Q_OBJECT
public:
    FrmFUWU_WEB();
    static EditorDesign makeDesign();
};

// Registers the four windows with the window registry.
void registerPortalEditorForms();
