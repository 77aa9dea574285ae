// The tables the emulator serves. Declaring a table is one entry here: its
// folder and name, the store table, its columns, what the write pages may do
// with it and the indexes its usual conditions need.
#include "tabledef.h"

namespace {
using T = ColumnType;

ColumnDef col(const char *name, ColumnType type = T::Text) {
    return ColumnDef{QString::fromLatin1(name), type, false, false};
}
ColumnDef idCol() {
    return ColumnDef{QStringLiteral("id"), T::Int, false, true};
}
ColumnDef secretCol(const char *name) {
    return ColumnDef{QString::fromLatin1(name), T::Text, true, false};
}

TableDef table(const char *folder, const char *name, const char *sqlTable,
               QList<ColumnDef> columns) {
    TableDef t;
    t.folder = QString::fromLatin1(folder);
    t.name = QString::fromLatin1(name);
    t.sqlTable = QString::fromLatin1(sqlTable);
    t.columns = std::move(columns);
    t.columns.prepend(idCol());
    return t;
}

// Members: the login, the member save and the firm reads share this table.
TableDef members(const char *folder) {
    TableDef t = table(folder, "QYXX", "qyxx",
                       {col("user_no"),
                        col("user_name"),
                        secretCol("user_pass"),
                        col("qiye"),
                        col("dizh"),
                        col("yobi"),
                        col("dihu"),
                        col("guji_id", T::Int),
                        col("shen_id", T::Int),
                        col("area_id", T::Int),
                        col("haye_id", T::Int),
                        col("guji"),
                        col("shen"),
                        col("area"),
                        col("haye"),
                        col("chzh"),
                        col("fuzh"),
                        col("lixi"),
                        col("shji"),
                        col("huji"),
                        col("zhye"),
                        col("email"),
                        col("khyh"),
                        col("yhzh"),
                        col("shha"),
                        col("jish"),
                        col("yhly"),
                        col("fetch_mode", T::Int),
                        col("member_level", T::Int)});
    t.indexes = {{QStringLiteral("user_no")}, {QStringLiteral("haye_id")}};
    return t;
}

// Attribute names per trade and attribute set (0 goods and pictures,
// 1 services, 2 brands).
TableDef attributeNames(const char *folder) {
    TableDef t =
        table(folder, "SHXI", "shxi", {col("shxi"), col("haye_id", T::Int), col("xuze", T::Int)});
    t.indexes = {{QStringLiteral("haye_id"), QStringLiteral("xuze")}};
    return t;
}

QList<TableDef> declare() {
    QList<TableDef> all;
    all << members("_vti_login");

    TableDef makers = table("_vti_login", "CYXX", "cyxx",
                            {col("qiye"), col("haye_id", T::Int), col("dizh"), col("dihu")});
    makers.indexes = {{QStringLiteral("haye_id")}};
    all << makers;

    TableDef areas = table("_vti_login", "AREA", "area", {col("area"), col("shen_id", T::Int)});
    areas.indexes = {{QStringLiteral("shen_id")}};
    all << areas;

    all << table("_vti_login", "SHEN", "shen", {col("shen")});
    all << table("_vti_login", "HAYE", "haye", {col("haye")});

    TableDef categories = table("_vti_login", "LEBI", "lebi",
                                {col("lebi"), col("p_id", T::Int), col("haye_id", T::Int)});
    categories.indexes = {{QStringLiteral("p_id"), QStringLiteral("haye_id")}};
    all << categories;

    all << attributeNames("_vti_login");

    TableDef help =
        table("_vti_login", "HELP", "help", {col("help_no"), col("help"), col("p_id", T::Int)});
    help.indexes = {{QStringLiteral("p_id")}};
    all << help;

    TableDef goods =
        table("_vti_product", "XIMU", "ximu",
              {col("qiye_id", T::Int), col("qiye"), col("lebi_id", T::Int), col("lebi"),
               col("chye_id", T::Int), col("chye"), col("ximu_no"), col("ximu_bh"), col("ximu"),
               col("gesh", T::Int), col("shxi"), col("jigex", T::Real), col("zhko"),
               col("noth", T::Bool), col("diji", T::Int), col("jish"), col("liuy")});
    goods.saveable = true;
    goods.deletable = true;
    goods.longTexts = {QStringLiteral("jish"), QStringLiteral("liuy")};
    goods.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth"), QStringLiteral("id")},
                     {QStringLiteral("lebi_id"), QStringLiteral("noth")},
                     {QStringLiteral("chye_id"), QStringLiteral("noth")},
                     {QStringLiteral("noth"), QStringLiteral("id")},
                     {QStringLiteral("ximu")}};
    all << goods;

    TableDef brands = table("_vti_product", "MUMU", "mumu",
                            {col("qiye_id", T::Int), col("qiye"), col("ximu_no"), col("ximu"),
                             col("jigex", T::Real), col("zhko"), col("gesh", T::Int),
                             col("shen_id", T::Int), col("shen"), col("area_id", T::Int),
                             col("area"), col("lebi_id", T::Int), col("lebi"), col("shxi"),
                             col("noth", T::Bool), col("diji", T::Int), col("jish"), col("liuy")});
    brands.saveable = true;
    brands.deletable = true;
    brands.longTexts = {QStringLiteral("jish"), QStringLiteral("liuy")};
    brands.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth"), QStringLiteral("id")},
                      {QStringLiteral("noth"), QStringLiteral("id")}};
    all << brands;

    // Services of a firm; the owner column is qiye_id.
    TableDef services =
        table("_vti_product", "FUWU", "fuwu",
              {col("qiye_id", T::Int), col("qiye"), col("ximu_no"), col("ximu"),
               col("jigex", T::Real), col("zhko"), col("shxi"), col("noth", T::Bool),
               col("diji", T::Int), col("jish"), col("liuy")});
    services.saveable = true;
    services.longTexts = {QStringLiteral("jish"), QStringLiteral("liuy")};
    services.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth"), QStringLiteral("id")}};
    all << services;

    // Picture records of a firm (the picture itself is served by the picture
    // page); the owner column is qiye_id.
    TableDef pictures =
        table("_vti_product", "TUPI", "tupi",
              {col("qiye_id", T::Int), col("qiye"), col("ximu"), col("zhko"), col("noth", T::Bool),
               col("diji", T::Int), col("jish"), col("liuy")});
    pictures.saveable = true;
    pictures.longTexts = {QStringLiteral("jish"), QStringLiteral("liuy")};
    pictures.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth"), QStringLiteral("id")}};
    all << pictures;

    all << attributeNames("_vti_product");
    all << members("_vti_product");
    return all;
}
} // namespace

namespace PortalTables {
const QList<TableDef> &all() {
    static const QList<TableDef> tables = declare();
    return tables;
}
} // namespace PortalTables
