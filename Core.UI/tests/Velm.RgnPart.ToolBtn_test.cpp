// Tool buttons: sizes with and without images, the enabled state following the action, and
// the actions the builder makes from notify handlers.
#include "Core.UI/Velm.RgnPart.ToolBtn.h"

#include "core/Velm.Prog.h"
#include "core/tests/TestApp.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace kv {
namespace {

// Builds tool buttons with TToolBtnBuilder and checks their width, their drawing and the way their
// enabled state follows the attached action. The fixture supplies the application, an image list
// and an off-screen canvas to measure and draw on. An action asks its availability handler when
// queried, CheckStatusChanged carries the answer into the button, and the button then hands the
// action out or withholds it.
class ToolButtons : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so the image list exists when the strip
    // is added. The strip is wide enough for two 16-pixel images, and as it is all red, the green
    // mask colour matches none of its pixels.
    ToolButtons() {
        QImage strip(32, 16, QImage::Format_RGB32);
        strip.fill(Qt::red);
        Images.AddMasked(strip, 0x00FF00);
    }
    TTestApp App;
    TImageList Images{16, 16};
    QImage Canvas{200, 40, QImage::Format_RGB32};
};

TEST_F(ToolButtons, WidthFromImageCaptionAndMargins) {
    QPainter canvas(&Canvas);
    // The caption takes 3 pixels more than its measured advance. The 6 in the rows is the side
    // margins, 2 + 4, so a button with the image alone is 16 + 6 = 22 wide.
    const int text = QFontMetrics(canvas.font()).horizontalAdvance(QStringLiteral("保存")) + 3;
    struct Row {
        const char* name;
        TImageList* images;
        bool imageOnly;
        int width;
    } rows[] = {
        {"image and caption", &Images, false, 16 + text + 6},
        {"image only", &Images, true, 16 + 6},
        {"image only without a list shows the caption", nullptr, true, text + 6},
        {"caption only", nullptr, false, text + 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new builder for each row keeps the image list and flags of one row out of the next.
        TToolBtnBuilder builder;
        builder.Title = QStringLiteral("保存");
        builder.Images = row.images;
        builder.bImageOnly = row.imageOnly;
        builder.BtnHeight = 28;
        builder.Magin = {2, 4, 4, 4};
        Ref<IRgnPart> button = builder.Build();
        EXPECT_EQ(button->GetRgnOrigin(), QPoint(0, 0));
        Supports<IBtnPart>(button)->AutoSizeBtn(canvas);
        EXPECT_EQ(button->RgnRect(), QRect(0, 0, row.width, 28));
    }
}

TEST_F(ToolButtons, ImageOnlyWithoutListDrawsItsCaption) {
    TToolBtnBuilder builder;
    builder.Title = QStringLiteral("保存");
    builder.bImageOnly = true;
    builder.BtnHeight = 28;
    // The background has the same white as the canvas fill, so a pixel of another colour must come
    // from what the button draws on top of it.
    builder.BackGroundColor = Qt::white;
    Ref<IRgnPart> button = builder.Build();
    QPainter canvas(&Canvas);
    button->DoAutoSize(canvas);
    Canvas.fill(Qt::white);
    button->DrawRgn(canvas, false);
    // Painting is ended before the pixels are read. The search below stops at the first pixel that
    // is not white.
    canvas.end();
    bool inked = false;
    for (int x = 0; x < button->RgnRect().width() && !inked; ++x)
        for (int y = 0; y < 28 && !inked; ++y)
            inked = Canvas.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(inked);
}

TEST_F(ToolButtons, GreysWhenItsActionTurnsOffAndStopsHandingItOut) {
    bool available = true;
    int runs = 0;
    TToolBtnBuilder builder;
    builder.Title = QStringLiteral("审核");
    // Both handlers capture the test's variables by reference, so changing available later changes
    // what the action answers without rebuilding the button. The title is set before this call,
    // and the action carries it as its caption.
    builder.ActionEvent = builder.Build_ActionEvent([&] { return available; },
                                                    [&](QObject* sender) {
                                                        EXPECT_EQ(sender, nullptr);
                                                        ++runs;
                                                    });
    Ref<TBtnPart_ToolBtn> button = Supports<TBtnPart_ToolBtn>(builder.Build());
    EXPECT_EQ(button->ActionEvent->Caption(), QStringLiteral("审核"));
    EXPECT_EQ(button->Query_paStatus_ByClientPt({}), 3);
    // The result tells whether the state changed since the last look, not what the state is. The
    // button starts enabled and the action is available, so there is nothing to report.
    EXPECT_FALSE(button->CheckStatusChanged());

    Ref<IActionEvent> action = Supports<IActionEvent>(button->Query_Element_ByClientPt({}));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->DoAction(), S_OK);
    EXPECT_EQ(runs, 1);

    available = false;
    // The first call after the switch reports the change and updates bEnAble. The second finds the
    // state already taken over and answers false.
    EXPECT_TRUE(button->CheckStatusChanged());
    EXPECT_FALSE(button->bEnAble);
    EXPECT_FALSE(button->CheckStatusChanged());
    // A disabled button hands out no action, so a click handled through this query has nothing to
    // run.
    EXPECT_FALSE(button->Query_Element_ByClientPt({}));
    available = true;
    EXPECT_TRUE(button->CheckStatusChanged());
    EXPECT_TRUE(button->Query_Element_ByClientPt({}));
}

TEST_F(ToolButtons, UnassignedHandlerAnswersNotDoneAndNoActionKeepsTheState) {
    TToolBtnBuilder builder;
    builder.Title = QStringLiteral("打印");
    Ref<IActionEvent2> action = builder.Build_ActionEvent(TNotifyEvent());
    // S_FALSE tells the caller that nothing was run, yet the action still counts as enabled,
    // because no handler says otherwise.
    EXPECT_EQ(action->DoAction(), S_FALSE);
    EXPECT_TRUE(action->CheckEnAbled());

    // The action made above is not given to the builder. With none attached, the check has nothing
    // to follow and must leave the disabled state as it was set.
    builder.EnAble = false;
    Ref<TBtnPart_ToolBtn> button = Supports<TBtnPart_ToolBtn>(builder.Build());
    EXPECT_FALSE(button->CheckStatusChanged());
    EXPECT_FALSE(button->bEnAble);
    // Without a title the action's caption is shown.
    button->Title.clear();
    button->ActionEvent = TActBuilder::Build_ActionEvent2(nullptr, nullptr, QStringLiteral("导出"));
    EXPECT_EQ(button->ShownTitle(), QStringLiteral("导出"));
}

} // namespace
} // namespace kv
