// The two local catalogue windows, told as their table, boxes and values.
#include "catalogue/localcatalogueform.h"

namespace {
using V = LocalCatalogueConfig::Value;

// Rows of the field panel, 360 twips apart; a label stands 90 twips lower
// than its box.
constexpr int rowTop(int row) {
    return 120 + row * 360;
}

LocalCatalogueConfig::BoxConfig row(int index, int rowNo, const char *field, const char *labelName,
                                    const char *caption, int boxHeight = 300,
                                    const char *tagField = "") {
    return {index, field, tagField,      labelName, caption, 75, rowTop(rowNo) + 90,
            285,   930,   rowTop(rowNo), boxHeight};
}

LocalCatalogueConfig goods() {
    LocalCatalogueConfig s;
    s.caption = QStringLiteral("商品登记(本地)");
    s.table = QStringLiteral("XIMU");
    s.portalTable = QStringLiteral("ximu");
    s.newItemText = QStringLiteral("新添商品");
    s.canPrint = true;
    s.numericBoxes = {3, 5};
    s.clearedByAdd = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    s.boxes = {row(0, 0, "", "LabelXM_0", "行    业"),
               row(1, 1, "XIMU_NO", "LabelXM_1", "编    号"),
               row(2, 2, "XIMU", "LabelXM_2", "名    称"),
               row(3, 3, "JIGEX", "LabelXM_3", "价    格"),
               row(4, 4, "ZHKO", "LabelXM_4", "说    明"),
               row(5, 5, "GESH", "LabelXM_5", "箱 /  包"),
               row(6, 6, "LEBI", "LabelXM_6", "类    别", 300, "LEBI_ID"),
               row(7, 7, "CHYE", "LabelXM_7", "品    牌", 300, "CHYE_ID"),
               row(8, 8, "JISH", "LabelXM_8", "介    绍", 2820),
               row(9, 16, "SHXI", "", "")};
    s.localColumns = {{"QIYE_ID", {V::OwnLocalId}},    {"qiye", {V::OwnFirmName}},
                      {"LEBI_ID", {V::TagNumber, 6}},  {"CHYE_ID", {V::TagNumber, 7}},
                      {"XIMU_NO", {V::BoxTrimmed, 1}}, {"XIMU", {V::BoxTrimmed, 2}},
                      {"GESH", {V::Box, 5}},           {"LEBI", {V::BoxTrimmed, 6}},
                      {"CHYE", {V::BoxTrimmed, 7}},    {"SHXI", {V::BoxTrimmed, 9}},
                      {"JIGEX", {V::Box, 3}},          {"ZHKO", {V::Box, 4}},
                      {"JISH", {V::Box, 8}},           {"NOTH", {V::Checked}}};
    s.uploadFields = {
        {"QIYE_ID", {V::OwnFirmId}},    {"QIYE", {V::OwnFirmName}}, {"LEBI_ID", {V::TagNumber, 6}},
        {"CHYE_ID", {V::TagNumber, 7}}, {"XIMU_NO", {V::Box, 1}},   {"XIMU", {V::Box, 2}},
        {"GESH", {V::Box, 5}},          {"LEBI", {V::Box, 6}},      {"CHYE", {V::Box, 7}},
        {"SHXI", {V::Box, 9}, true},    {"JIGEX", {V::Box, 3}},     {"ZHKO", {V::Box, 4}},
        {"NOTH", {V::Checked}}};
    return s;
}

LocalCatalogueConfig services() {
    LocalCatalogueConfig s;
    s.caption = QStringLiteral("服务登记(本地)");
    s.table = QStringLiteral("FUWU");
    s.portalTable = QStringLiteral("FUWU");
    s.newItemText = QStringLiteral("新添服务");
    s.clearedByAdd = {0, 1, 2, 3, 4, 8}; // the hidden attribute box keeps its text
    LocalCatalogueConfig::BoxConfig remark = row(4, 4, "ZHKO", "Label1", "说    明");
    remark.labelLeft = 90;
    remark.boxLeft = 945;
    LocalCatalogueConfig::BoxConfig intro = row(8, 5, "JISH", "Label4", "介    绍", 3885);
    intro.labelHeight = 1620;
    s.boxes = {row(0, 0, "", "Label7", "行    业"),
               row(1, 1, "XIMU_NO", "Label3", "编    号"),
               row(2, 2, "XIMU", "Label6", "名    称"),
               row(3, 3, "JIGEX", "Label5", "价    格"),
               remark,
               intro,
               row(9, 17, "SHXI", "", "")};
    s.localColumns = {{"QIYE_ID", {V::OwnLocalId}},    {"qiye", {V::OwnFirmName}},
                      {"XIMU_NO", {V::BoxTrimmed, 1}}, {"XIMU", {V::BoxTrimmed, 2}},
                      {"JIGEX", {V::Box, 3}},          {"ZHKO", {V::Box, 4}},
                      {"JISH", {V::Box, 8}},           {"NOTH", {V::Checked}}};
    s.uploadFields = {{"QIYE_ID", {V::OwnFirmId}}, {"QIYE", {V::OwnFirmName}},
                      {"XIMU_NO", {V::Box, 1}},    {"XIMU", {V::Box, 2}},
                      {"JIGEX", {V::Box, 3}},      {"ZHKO", {V::Box, 4}},
                      {"NOTH", {V::Checked}}};
    return s;
}
} // namespace

FrmXIMU::FrmXIMU() : LocalCatalogueForm(goods()) {}

FrmFUWU::FrmFUWU() : LocalCatalogueForm(services()) {}
