#pragma once
#include "platform/formbase.h"

// A window with a caption and no controls of its own yet: whether it lives in
// the main window and whether its load shows it are given at construction.
class PlainForm : public FormBase {
    Q_OBJECT
public:
    PlainForm(const QString &caption, bool mdiChild, bool showsOnLoad);
    bool isMdiChild() const override { return mdiChild_; }
    void Form_Load() override;

private:
    bool mdiChild_;
    bool showsOnLoad_;
};
