// The control progress callback: its image over the owner's control and its stop function.
#include "core/Velm.PTaskCB.Ctrl.h"

#include "core/tests/TestApp.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kv;

// Drives the control callback directly over a plain widget: an image label covers the control
// while tasks are open, nested tasks share it, and only the last EndTask removes it.
TEST(TCtrlPTaskCB, ImageCoversTheControlWhileATaskIsOpen) {
    TestApp();
    QWidget page;
    page.resize(300, 40);
    page.show();
    bool stop = false;
    Ref<TCtrlPTaskCB> cb(new TCtrlPTaskCB(&page, [&] { return stop; }));
    EXPECT_EQ(cb->ShowText(u"x"_qs), S_FALSE);
    EXPECT_EQ(cb->Image(), nullptr);

    cb->BeginTask(u"A"_qs);
    cb->BeginTask(u"B"_qs);
    QLabel* image = cb->Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->parentWidget(), &page);
    page.resize(200, 30);
    // The page shrank from 300x40 to 200x30 after the image was made, so the label and its pixmap
    // must both follow the new size.
    EXPECT_EQ(cb->ShowPosition(u"读取 1/2"_qs, 10, 50), S_OK);
    EXPECT_EQ(image->geometry(), page.rect());
    EXPECT_EQ(image->pixmap().size(), QSize(200, 30));

    EXPECT_FALSE(cb->QueryStoped());
    stop = true;
    EXPECT_TRUE(cb->QueryStoped());
    cb->EndTask();
    EXPECT_EQ(cb->Image(), image);
    cb->EndTask();
    EXPECT_EQ(cb->Image(), nullptr);
    EXPECT_TRUE(page.findChildren<QLabel*>().isEmpty()) << "the last EndTask frees the image";
}

TEST(TCtrlPTaskCB, SurvivesItsControlAndHasNoStopWithoutAFunction) {
    TestApp();
    auto* page = new QWidget;
    Ref<TCtrlPTaskCB> cb(new TCtrlPTaskCB(page, {}));
    cb->BeginTask(u"A"_qs);
    delete page; // the image dies with the control
    // The task is still open, so the result is S_OK although no label is left to draw on.
    EXPECT_EQ(cb->ShowText(u"x"_qs), S_OK);
    EXPECT_FALSE(cb->QueryStoped());
    cb->EndTask();
}
