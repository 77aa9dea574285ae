/*
 * Builds an EditorDesign for each of the four portal record windows (goods, brands, pictures and
 * services), and each constructor hands its design to RecordEditor. Each design gives the family,
 * captions, the boxes with their label names and tops, the picker buttons tied to a box index, the
 * boxes Add clears and the texts Add puts in. registerPortalEditorForms then registers the four
 * windows with the window registry by name.
 */
#include "catalogue/portaleditors.h"

#include "platform/forms.h"

namespace {
using P = EditorDesign::Picker;

// A visible box with caption and label name at the given top; numeric marks it as a number box.
EditorDesign::Box shown(int index, const char *label, const char *labelName, int top,
                        bool numeric = false) {
    return {index, QString::fromUtf8(label), QString::fromLatin1(labelName), top, true, numeric};
}
// A box with no caption or label that is not shown; each design here that uses one puts box 9
// there and ties its Attributes picker to it.
EditorDesign::Box hiddenBox(int index, int top) {
    return {index, QString(), QString(), top, false, false};
}
// Inclusive at both ends, so range(0, 10) gives the eleven indices 0 to 10; when from is greater
// than to the list is empty.
QList<int> range(int from, int to) {
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}
} // namespace

EditorDesign FrmXIMU_WEB::makeDesign() {
    EditorDesign d;
    d.family = CatalogueGateway::Family::Goods;
    d.caption = QStringLiteral("商品登记");
    d.addText = QStringLiteral("新添商品");
    d.nameColumn = QStringLiteral("商品名称");
    // attributeKind and addMinLevel differ per design: goods 0 and 0, brands 2 and 2, pictures 0
    // and 1, services 1 and 0.
    d.attributeKind = 0;
    d.addMinLevel = 0;
    d.boxes = {shown(0, "行    业", "LabelXM_0", 450),
               shown(1, "编    号", "LabelXM_1", 810),
               shown(2, "名    称", "LabelXM_2", 1170),
               shown(3, "价    格", "LabelXM_3", 1530, true),
               shown(4, "折    扣", "LabelXM_4", 1890),
               shown(5, "个 /  包", "LabelXM_5", 2250, true),
               shown(6, "类    别", "LabelXM_6", 2610),
               shown(7, "品    牌", "LabelXM_7", 2970),
               hiddenBox(9, 3420)};
    // Each picker names its button, its kind and the box it fills. The Attributes entry also
    // carries 3420, the same top as hidden box 9.
    d.pickers = {{QStringLiteral("Command1"), P::Category, 6, true, false},
                 {QStringLiteral("Command2"), P::BrandOrMaker, 7, true, false},
                 {QStringLiteral("Command3"), P::Attributes, 9, true, false, -1, 3420}};
    d.addClears = range(0, 10);
    // Box 4 is the discount, a factor of the price: a new record starts at
    // none (1), as the portal's goods records hold it.
    d.addDefaults = {{0, QString()},           {1, QStringLiteral("NO")}, {2, d.addText},
                     {3, QStringLiteral("0")}, {4, QStringLiteral("1")},  {5, QStringLiteral("1")}};
    return d;
}

EditorDesign FrmMUMU_WEB::makeDesign() {
    EditorDesign d;
    d.family = CatalogueGateway::Family::Brands;
    d.caption = QStringLiteral("品牌登记");
    d.addText = QStringLiteral("新添品牌");
    d.nameColumn = QStringLiteral("商品名称");
    d.attributeKind = 2;
    d.addMinLevel = 2;
    d.labelLeft = 105;
    d.boxLeft = 960;
    // Brands number their introduction and message boxes 10 and 11, which the addClears range of 0
    // to 11 covers.
    d.introBox = 10;
    d.messageBox = 11;
    d.boxes = {shown(0, "行    业", "Label7", 405),
               shown(1, "编    号", "Label3", 765),
               shown(2, "名    称", "Label6", 1125),
               shown(3, "价    格", "Label5", 1485, true),
               shown(4, "价格说明", "Label1", 1845),
               shown(6, "省    份", "Label2", 2205),
               shown(7, "地    区", "Label9", 2565),
               shown(8, "类    别", "Label4", 2910),
               hiddenBox(9, 3345),
               {5, QStringLiteral("个 /  包"), QStringLiteral("Label8"), 4635, false, true}};
    // The province, area and category pickers stay loaded with their lists.
    d.pickers = {{QStringLiteral("Command1"), P::Province, 6, false},
                 {QStringLiteral("Command2"), P::Area, 7, false},
                 {QStringLiteral("Command4"), P::Category, 8, false},
                 {QStringLiteral("Command3"), P::Attributes, 9, true, true, 255, 3810}};
    d.addClears = range(0, 11);
    d.addDefaults = {
        {0, QString()},           {1, QStringLiteral("NO")},   {2, d.addText},
        {3, QStringLiteral("0")}, {4, QStringLiteral("说明")}, {5, QStringLiteral("1")}};
    return d;
}

// Pictures use one unpaged list, three shown boxes, no pickers and no addClears; Add leaves box 0
// empty and puts the add text in box 1.
EditorDesign FrmTUPI_WEB::makeDesign() {
    EditorDesign d;
    d.family = CatalogueGateway::Family::Pictures;
    d.caption = QStringLiteral("图片登记");
    d.addText = QStringLiteral("新添图片");
    d.nameColumn = QStringLiteral("名称");
    d.attributeKind = 0;
    d.addMinLevel = 1;
    d.paged = false;
    d.pictureAlways = true;
    d.nameBox = 1;
    d.boxes = {shown(0, "行    业", "LabelXM_0", 450), shown(1, "编号名称", "LabelXM_2", 810),
               shown(2, "链    接", "LabelXM_1", 1185)};
    d.addDefaults = {{0, QString()}, {1, d.addText}};
    return d;
}

EditorDesign FrmFUWU_WEB::makeDesign() {
    EditorDesign d;
    d.family = CatalogueGateway::Family::Services;
    d.caption = QStringLiteral("服务登记");
    d.addText = QStringLiteral("新添服务");
    d.nameColumn = QStringLiteral("商品名称");
    d.attributeKind = 1;
    d.addMinLevel = 0;
    d.boxes = {shown(0, "行    业", "Label7", 450),  shown(1, "编    号", "Label3", 810),
               shown(2, "名    称", "Label6", 1170), shown(3, "价    格", "Label5", 1530, true),
               shown(4, "说    明", "Label1", 1890), hiddenBox(9, 2250)};
    d.pickers = {{QStringLiteral("Command3"), P::Attributes, 9, true, true, -1, 2250}};
    // Add leaves hidden box 9 alone, as the local services window does, and clears index 8, which
    // is not among this design's boxes.
    d.addClears = {0, 1, 2, 3, 4, 8};
    d.addDefaults = {{0, QString()},
                     {1, QStringLiteral("NO")},
                     {2, d.addText},
                     {3, QStringLiteral("0")},
                     {4, QStringLiteral("说明")}};
    return d;
}

// Each constructor passes its class's design straight to RecordEditor; makeDesign is static, so it
// can run before the base is built.
FrmXIMU_WEB::FrmXIMU_WEB() : RecordEditor(makeDesign()) {}
FrmMUMU_WEB::FrmMUMU_WEB() : RecordEditor(makeDesign()) {}
FrmTUPI_WEB::FrmTUPI_WEB() : RecordEditor(makeDesign()) {}
FrmFUWU_WEB::FrmFUWU_WEB() : RecordEditor(makeDesign()) {}

// Each registered factory makes a new window whenever it is called.
void registerPortalEditorForms() {
    Forms::registerForm(QStringLiteral("FrmXIMU_WEB"), [] { return new FrmXIMU_WEB; });
    Forms::registerForm(QStringLiteral("FrmMUMU_WEB"), [] { return new FrmMUMU_WEB; });
    Forms::registerForm(QStringLiteral("FrmTUPI_WEB"), [] { return new FrmTUPI_WEB; });
    Forms::registerForm(QStringLiteral("FrmFUWU_WEB"), [] { return new FrmFUWU_WEB; });
}
