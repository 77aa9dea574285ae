// The two local catalogue windows, told as their table, boxes and values.
#include "catalogue/localcatalogueform.h"

namespace {
// Rows of the field panel, 360 twips apart; a label stands 90 twips lower
// than its box.
constexpr int rowTop(int row) {
    return 120 + row * 360;
}

LocalCatalogueConfig::BoxConfig row(int index, int rowNo, const char *labelName,
                                    const char *caption, int boxHeight = 300) {
    return {index, labelName, caption, 75, rowTop(rowNo) + 90, 285, 930, rowTop(rowNo), boxHeight};
}

LocalCatalogueConfig goods() {
    LocalCatalogueConfig s;
    s.caption = QStringLiteral("商品登记(本地)");
    s.family = LocalCatalogueGateway::Family::Goods;
    s.newItemText = QStringLiteral("新添商品");
    s.canPrint = true;
    s.numericBoxes = {3, 5};
    s.clearedByAdd = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Box 4 is a free remark (the portal's discount note).
    s.addTexts = {{1, QStringLiteral("NO")},
                  {2, s.newItemText},
                  {3, QStringLiteral("0")},
                  {4, QStringLiteral("说明")},
                  {5, QStringLiteral("1")}};
    s.boxes = {row(0, 0, "LabelXM_0", "行    业"),       row(1, 1, "LabelXM_1", "编    号"),
               row(2, 2, "LabelXM_2", "名    称"),       row(3, 3, "LabelXM_3", "价    格"),
               row(4, 4, "LabelXM_4", "说    明"),       row(5, 5, "LabelXM_5", "箱 /  包"),
               row(6, 6, "LabelXM_6", "类    别"),       row(7, 7, "LabelXM_7", "品    牌"),
               row(8, 8, "LabelXM_8", "介    绍", 2820), row(9, 16, "", "")};
    return s;
}

LocalCatalogueConfig services() {
    LocalCatalogueConfig s;
    s.caption = QStringLiteral("服务登记(本地)");
    s.family = LocalCatalogueGateway::Family::Services;
    s.newItemText = QStringLiteral("新添服务");
    s.numericBoxes = {3};
    s.clearedByAdd = {0, 1, 2, 3, 4, 8}; // the hidden attribute box keeps its text
    // A service's box 4 is its description, a text on the portal too.
    s.addTexts = {{1, QStringLiteral("NO")},
                  {2, s.newItemText},
                  {3, QStringLiteral("0")},
                  {4, QStringLiteral("说明")}};
    LocalCatalogueConfig::BoxConfig remark = row(4, 4, "Label1", "说    明");
    remark.labelLeft = 90;
    remark.boxLeft = 945;
    LocalCatalogueConfig::BoxConfig intro = row(8, 5, "Label4", "介    绍", 3885);
    intro.labelHeight = 1620;
    s.boxes = {row(0, 0, "Label7", "行    业"),
               row(1, 1, "Label3", "编    号"),
               row(2, 2, "Label6", "名    称"),
               row(3, 3, "Label5", "价    格"),
               remark,
               intro,
               row(9, 17, "", "")};
    return s;
}
} // namespace

FrmXIMU::FrmXIMU() : LocalCatalogueForm(goods()) {}

FrmFUWU::FrmFUWU() : LocalCatalogueForm(services()) {}
