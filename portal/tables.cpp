// The tables the emulator serves. Declaring a table is one entry here: its
// folder and name, the store table, its columns, what the write pages may do
// with it, the column that names the firm owning each record (write pages
// touch only the caller's own records) and the indexes its usual conditions
// need.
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
ColumnDef memberOnlyCol(const char *name, ColumnType type = T::Text) {
    return ColumnDef{QString::fromLatin1(name), type, false, false, true};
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
                        col("member_level", T::Int),
                        memberOnlyCol("ipurl"),
                        memberOnlyCol("online", T::Bool)});
    t.indexes = {{QStringLiteral("user_no")}, {QStringLiteral("haye_id")}};
    t.owners = {QStringLiteral("id")}; // a member writes only its own record
    t.substringIndexed = {QStringLiteral("qiye"), QStringLiteral("dizh")};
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

// News and documents: a tree of titled entries with a body; owner 0 is a
// portal-wide entry that no member may write.
TableDef entryTree(const char *name) {
    TableDef t = table("_vti_product", name, name,
                       {col("docu_no"), col("noth", T::Bool), col("qiye_id", T::Int), col("qiye"),
                        col("p_id", T::Int), col("docu")});
    t.saveable = true;
    t.longTexts = {QStringLiteral("docu")};
    t.owners = {QStringLiteral("qiye_id")};
    t.indexes = {{QStringLiteral("p_id"), QStringLiteral("qiye_id")}};
    return t;
}

// The content tables: news, documents, surveys, forum boards and posts, the
// information sources with their columns, and the public tables that the
// column read may show (only those the public table list names).
void appendContentTables(QList<TableDef> &all) {
    all << entryTree("xiwe") << entryTree("docu");

    TableDef surveys = table("_vti_product", "QUST", "qust",
                             {col("qiye_id", T::Int), col("qust"), col("qust_no"), col("answ"),
                              col("lebi_id", T::Int), col("noth", T::Bool), col("diji", T::Int)});
    surveys.saveable = true;
    surveys.owners = {QStringLiteral("qiye_id")};
    surveys.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth"), QStringLiteral("id")}};
    all << surveys;

    // Boards belong to the member in border_id (0: portal-wide).
    TableDef boards = table(
        "_vti_product", "forum", "forum",
        {col("forum_name"), col("border_id", T::Int), col("border_name"), col("noth", T::Bool)});
    boards.saveable = true;
    boards.owners = {QStringLiteral("border_id")};
    boards.indexes = {{QStringLiteral("border_id")}};
    all << boards;

    // Posts and replies; border_id repeats the owner of the post's board, so
    // that only the board's member may delete them.
    TableDef posts =
        table("_vti_product", "publish", "publish",
              {col("content"), col("p_id", T::Int), col("forum_id", T::Int), col("user_name"),
               col("publish_time"), col("return_num", T::Int), col("border_id", T::Int)});
    posts.deletable = true;
    posts.owners = {QStringLiteral("border_id")};
    posts.indexes = {{QStringLiteral("p_id"), QStringLiteral("forum_id")}};
    all << posts;

    // Information sources: page address, marker text, ordinal of the table
    // after the marker, cells per row. yemi is a page of this emulator whose
    // address the start-up writes into wazh.
    all << table("_vti_login", "FUWU", "info_fuwu",
                 {col("fuwu"), col("wazh"), col("guji"), col("wezh", T::Int), col("zidu", T::Int),
                  col("noth", T::Bool), col("yemi")});
    TableDef sourceColumns = table("_vti_login", "ZIDU", "info_zidu",
                                   {col("bimi"), col("chdu", T::Int), col("fuwu_id", T::Int)});
    sourceColumns.indexes = {{QStringLiteral("fuwu_id")}};
    all << sourceColumns;

    all << table("_vti_login", "FUWU2", "info_fuwu2",
                 {col("fuwu"), col("wezh", T::Int), col("zidu", T::Int), col("biao")});
    TableDef publicColumns = table("_vti_login", "ZIDU2", "info_zidu2",
                                   {col("bimi"), col("chdu", T::Int), col("fuwu_id", T::Int)});
    publicColumns.indexes = {{QStringLiteral("fuwu_id")}};
    all << publicColumns;

    // Public tables: the id, the row's text, then the further columns.
    all << table("_vti_login", "ZHHU", "pub_zhhu", {col("zhhu"), col("didi"), col("riqi")});
    all << table("_vti_login", "FAGU", "pub_fagu", {col("fagu"), col("bumen")});
}

// Orders: a business order's header names its buyer (kehu_id) and seller
// (gosh_id), and either of them may write it; its lines belong to the firms
// of their order. A consumer order belongs to its selling firm. The two
// partner views list who ordered from whom.
void appendOrderTables(QList<TableDef> &all) {
    TableDef headers =
        table("_vti_product", "GOHU", "gohu",
              {col("gohu_no"), col("ghrq", T::Date), col("gosh_id", T::Int), col("gosh"),
               col("kehu_id", T::Int), col("kehu"), col("feyo", T::Real), col("fhrq", T::Date),
               col("jhhs", T::Bool), col("xshs", T::Bool), col("sh", T::Bool), col("fh", T::Bool),
               col("fhfs"), col("shli", T::Real), col("jine", T::Real), col("zhko", T::Real),
               col("ynsh", T::Real), col("heji", T::Real), col("sher", T::Real)});
    headers.saveable = true;
    headers.owners = {QStringLiteral("kehu_id"), QStringLiteral("gosh_id")};
    headers.privateRows = true;
    headers.parties = headers.owners;
    headers.indexes = {{QStringLiteral("kehu_id")}, {QStringLiteral("gosh_id")}};
    all << headers;

    TableDef lines = table("_vti_product", "GOKU", "goku",
                           {col("gohu_id", T::Int), col("ximu_id", T::Int), col("ximu"),
                            col("ximu_bh"), col("shli", T::Real), col("jige", T::Real),
                            col("jine", T::Real), col("zhko", T::Real), col("ynsh", T::Real),
                            col("baxi", T::Real), col("ling", T::Real), col("bazh"),
                            col("gesh", T::Real), col("ximu_no"), col("lebi")});
    lines.saveable = true;
    lines.parentTable = QStringLiteral("GOHU");
    lines.parentColumn = QStringLiteral("gohu_id");
    lines.privateRows = true;
    lines.indexes = {{QStringLiteral("gohu_id")}};
    all << lines;

    TableDef consumer =
        table("_vti_product", "DIHU", "dihu",
              {col("dihu_no"), col("dhrq", T::Date), col("qyxx_id", T::Int), col("qyxx"),
               col("yhxx_id", T::Int), col("yhxx"), col("feyo", T::Real), col("fhrq", T::Date),
               col("hs", T::Bool), col("fh", T::Bool), col("fhfs"), col("ximus"), col("shlis"),
               col("shli", T::Real), col("jine", T::Real), col("zhko", T::Real),
               col("ynsh", T::Real), col("heji", T::Real), col("sher", T::Real)});
    consumer.saveable = true;
    consumer.owners = {QStringLiteral("qyxx_id")};
    consumer.privateRows = true;
    consumer.parties = consumer.owners;
    consumer.indexes = {{QStringLiteral("qyxx_id")}};
    all << consumer;

    TableDef partners =
        table("_vti_product", "vGSKH", "vgskh",
              {col("gosh_id", T::Int), col("gosh"), col("kehu_id", T::Int), col("kehu")});
    partners.viewSql =
        QStringLiteral("SELECT min(\"id\") AS \"id\", \"gosh_id\", \"gosh\", \"kehu_id\", \"kehu\" "
                       "FROM \"gohu\" GROUP BY \"gosh_id\", \"gosh\", \"kehu_id\", \"kehu\"");
    partners.privateRows = true;
    partners.parties = {QStringLiteral("gosh_id"), QStringLiteral("kehu_id")};
    all << partners;

    TableDef consumers = table("_vti_product", "vQYYH", "vqyyh",
                               {col("qyxx_id", T::Int), col("yhxx_id", T::Int), col("yhxx")});
    consumers.viewSql = QStringLiteral(
        "SELECT min(\"id\") AS \"id\", \"qyxx_id\", \"yhxx_id\", \"yhxx\" FROM \"dihu\" "
        "GROUP BY \"qyxx_id\", \"yhxx_id\", \"yhxx\"");
    consumers.privateRows = true;
    consumers.parties = {QStringLiteral("qyxx_id")};
    all << consumers;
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
    goods.owners = {QStringLiteral("qiye_id")};
    goods.substringIndexed = {QStringLiteral("ximu"), QStringLiteral("lebi"),
                              QStringLiteral("shxi")};
    // A firm's goods page lists them "ORDER BY noth DESC, id": the index in
    // that order spares every request a sort of all the firm's goods.
    goods.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth DESC"), QStringLiteral("id")},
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
    brands.owners = {QStringLiteral("qiye_id")};
    brands.substringIndexed = {QStringLiteral("ximu"), QStringLiteral("jish")};
    brands.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth"), QStringLiteral("id")},
                      {QStringLiteral("noth"), QStringLiteral("id")}};
    all << brands;

    // Services of a firm.
    TableDef services =
        table("_vti_product", "FUWU", "fuwu",
              {col("qiye_id", T::Int), col("qiye"), col("ximu_no"), col("ximu"),
               col("jigex", T::Real), col("zhko"), col("shxi"), col("noth", T::Bool),
               col("diji", T::Int), col("jish"), col("liuy")});
    services.owners = {QStringLiteral("qiye_id")};
    services.saveable = true;
    services.deletable = true;
    services.longTexts = {QStringLiteral("jish"), QStringLiteral("liuy")};
    services.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth"), QStringLiteral("id")},
                        {QStringLiteral("noth"), QStringLiteral("id")}};
    all << services;

    // Picture records of a firm (the picture itself is served by the picture
    // page).
    TableDef pictures =
        table("_vti_product", "TUPI", "tupi",
              {col("qiye_id", T::Int), col("qiye"), col("ximu"), col("zhko"), col("noth", T::Bool),
               col("diji", T::Int), col("jish"), col("liuy")});
    pictures.owners = {QStringLiteral("qiye_id")};
    pictures.saveable = true;
    pictures.longTexts = {QStringLiteral("jish"), QStringLiteral("liuy")};
    pictures.indexes = {{QStringLiteral("qiye_id"), QStringLiteral("noth"), QStringLiteral("id")}};
    all << pictures;

    all << attributeNames("_vti_product");
    all << members("_vti_product");
    appendOrderTables(all);
    appendContentTables(all);

    // Messages relayed for members that could not be reached directly; only
    // the insert page writes them, with the sender taken from the session.
    TableDef messages = table("_vti_product", "XIXI", "xixi",
                              {col("qyxx_id", T::Int), col("qyxx"), col("user_id", T::Int),
                               col("username"), col("dtime", T::Date), col("content")});
    messages.owners = {QStringLiteral("user_id")};
    // A message is read by its sender and its receiver.
    messages.privateRows = true;
    messages.parties = {QStringLiteral("qyxx_id"), QStringLiteral("user_id")};
    messages.indexes = {{QStringLiteral("qyxx_id")}};
    all << messages;
    return all;
}
} // namespace

namespace PortalTables {
const QList<TableDef> &all() {
    static const QList<TableDef> tables = declare();
    return tables;
}
} // namespace PortalTables
