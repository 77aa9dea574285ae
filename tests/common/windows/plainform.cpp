/*
 * A minimal FormBase window whose MDI placement and show-on-load behaviour come from its
 * constructor flags.
 */
#include "plainform.h"

PlainForm::PlainForm(const QString &caption, bool mdiChild, bool showsOnLoad)
    : mdiChild_(mdiChild), showsOnLoad_(showsOnLoad) {
    setWindowTitle(caption);
    resize(640, 420);
}

void PlainForm::Form_Load() {
    if (showsOnLoad_) showModeless();
}
