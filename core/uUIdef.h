// Interfaces between the user interface and what it shows. Edit contexts: what an editing
// frame offers the edit engine (builds its frame, moves values between the frame and an object
// or buffer, checks the input, may run a task or write with a status). Wizard contexts: the
// steps a wizard window walks through. Tree nodes that accept dropped data, notice cards and
// the notice view. Declarations only: no widget is pulled in.
#pragma once

#include "core/Interface.h"
#include "core/uinterface.h"

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>

#include <cstdint>
#include <functional>
#include <memory>

class QMimeData;
class QPainter;
class QPicture;
class QPoint;
class QRect;
class QWidget;

// A tree node's data: the element the node shows, stored under kv::NodeDataRole.
Q_DECLARE_METATYPE(kv::Ref<kv::IInterface>)

namespace kv {

class IUIContext : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CA2A421E-310C-4332-A6E9-E007C82CCF7B}");
    virtual bool CreateUI() = 0;                // builds the frame
    virtual bool AttachUI(QWidget* parent) = 0; // puts it into the dialog's content panel
    virtual void DetachUI() = 0;                // takes it out again (the dialog is freed next)
    virtual QString Get_Caption() = 0;          // the dialog's title
};

class IEditContext : public virtual IUIContext {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1C960095-3B07-4DCA-9D74-78420C3E5949}");
    // Checks the input, showing its own messages; answers whether the dialog may close.
    virtual bool DoOK() = 0;
};

class ITaskContext : public virtual IEditContext {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C58A6808-0639-4CB0-BC77-9F7E1AD398B0}");
    virtual HRESULT Execute() = 0; // 0 when the task succeeded
};

// Edits a record that is not an interface; the buffer's type is agreed between the caller
// and the context.
class IBuffEditContext : public virtual IEditContext {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{65CD1B55-4A55-49F5-BAF5-99CE0897F917}");
    virtual HRESULT ReadBuff(void* buffer) = 0;  // buffer into the frame
    virtual HRESULT WriteBuff(void* buffer) = 0; // frame into the buffer
};

class IObjEditContext : public virtual IEditContext {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{F9FBDAAF-99FA-48AD-8A22-2F81D3A73750}");
    virtual HRESULT ReadObj(IInterface* object) = 0;  // object into the frame; 1 for a foreign object
    virtual HRESULT WriteObj(IInterface* object) = 0; // frame into the object; E_FAIL for a foreign object
};

class IObjAppendContext : public virtual IObjEditContext {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{657A9782-6DCB-4A92-93AE-B9F37E554846}");
    // The hold options and the mask of those that are on (bit i for option i).
    virtual void Init_HoldValues(QStringList& captions, int32_t& mask) = 0;
};

class IObjEditStatusContext : public virtual IObjEditContext {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{DEE76F7C-7152-470E-969A-F8AB699F3D62}");
    virtual bool DoOKWithStatus(int index) = 0;
    virtual HRESULT WriteObjWithStatus(IInterface* object, int index) = 0;
    // One caption per status; vouchers: "存为草稿(&D)" and "单据过帐(&P)".
    virtual void Get_StatusCaptions(QStringList& captions) = 0;
};

// The work of one wizard step, run by the wizard window when the user presses Next or Back.
// It may run long (a download) while the window keeps answering; it shows its own messages
// for bad input and leaves the context on the step when that step is not done.
using TWizProc = std::function<void()>;

// What a wizard window asks of the wizard it shows (TWizEngine::DoWizard). Step 0 is the
// welcome page, which the window draws itself; every other step lends the window its panel.
class IWizContext : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{62E216B3-7B6E-4E19-B3B2-6021D25F8380}");
    virtual QString Get_Title() = 0;       // window caption, welcome title, cancel question
    virtual QString Get_WelcomeInfo() = 0; // the welcome page's text
    virtual bool Cancel() = 0;             // the user cancelled: running work stops
    virtual bool Start() = 0;              // the welcome page was left: go to the first step
    virtual TWizProc Get_NextProc() = 0;   // the work of Next on this step; empty: none
    virtual TWizProc Get_PriorProc() = 0;  // the work of Back on this step; empty: back to welcome
    virtual bool IsAutoNext() = 0;         // the window presses Next itself once the step shows
    virtual QString Get_StepTitle() = 0;
    virtual bool AttachStepUI(QWidget* parent) = 0; // the step's panel becomes the parent's only child
    virtual void DetachStepUI() = 0;                // every panel goes home; may be called twice
    virtual bool IsFinished() = 0;                  // the last step: Next finishes the wizard
};

// An option page with its options kept elsewhere (print layouts): ReadFrom fills the frame
// from the options, WriteTo takes them back (kind 0 for the document at hand, 1 also as the
// default).
class ISynContext : public virtual IEditContext {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{474F52BE-C342-4DC5-B451-6297E4F8D3D7}");
    virtual HRESULT ReadFrom() = 0;
    virtual bool WriteTo(int Kind) = 0;
};

// One printed page: its drawing, recorded in the pixels of the picture device at Dpi pixels
// per inch (fonts sized in those pixels), and its paper in hundredths of a millimetre. Marks
// stamped on the finished page (its number) are a picture of their own, drawn over it.
struct TWmfPage {
    std::shared_ptr<QPicture> Picture;
    std::shared_ptr<QPicture> Marks; // may be null
    int32_t MMWidth = 0;
    int32_t MMHeight = 0;
    int32_t Dpi = 96;
};
using TWmfPages = QList<TWmfPage>;

// A printable object: its pages for the preview and the printer.
class IPaperWMF : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{690CC9C8-8FC3-4DB7-AD5F-FD59E7F079A6}");
    // The title of the print job and of the preview.
    virtual QString Get_PrintTitle() = 0;
    // The page set-up of the object's own paper: 0 when confirmed.
    virtual int PageSetup() = 0;
    // One page per printed page; false when the object has nothing to print. A stop through
    // the callback keeps the pages drawn so far.
    virtual bool ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) = 0;
};

// A printable object with print options of its own, edited beside the preview.
class IPaperWMF2 : public virtual IPaperWMF {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{A3093D71-2EFF-45CF-AA8D-91CC9AAD56BE}");
    virtual Ref<ISynContext> Get_LayerContext() = 0;
};

inline constexpr int NodeDataRole = Qt::UserRole;

// The element a tree node shows; null when the node carries none.
inline Ref<IInterface> NodeDataOf(const QModelIndex& node) {
    return node.data(NodeDataRole).value<Ref<IInterface>>();
}

// An element shown as a tree node that accepts dropped data.
class IDropTargetContainer : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{959077CF-8842-4FDF-966C-C26E0A7F71D1}");
    // The effect a drop of the data would have here; Qt::IgnoreAction when none.
    virtual Qt::DropAction DragOver(const QMimeData* data) = 0;
    // Drops the data; may change the effect. Answers a result code.
    virtual HRESULT Drop(const QMimeData* data, Qt::DropAction& effect) = 0;
};

// Answers of INotifyItem::HitTest.
inline constexpr int NotifyHitNothing = 0;
inline constexpr int NotifyHitLink = 2;
inline constexpr int NotifyHitClose = 5;
inline constexpr int NotifyHitAction = 6;

// A notice as a card that draws itself.
class INotifyItem : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{EC647120-876E-4FCA-97E8-0EEE92A5589F}");
    virtual bool Get_Viewed() = 0;
    virtual int GetHeight(QPainter* canvas, int width) = 0;
    virtual void Draw(QPainter* canvas, const QRect& rect, bool hot) = 0;
    // The element to open at the point of the card as last drawn, or null.
    virtual Ref<IInterface> GetLinkElement(const QPoint& point) = 0;
    virtual int HitTest(const QPoint& point) = 0;
    virtual void DoView() = 0;
    virtual void DoAction() = 0;
};

// The one view that shows the notices.
class INotifyView : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{B4EEBC2E-6A0A-4920-863B-7931F324641A}");
    virtual void Add(const Ref<INotifyItem>& item) = 0;
    virtual void Insert(const Ref<INotifyItem>& item) = 0;
    virtual void Remove(const Ref<INotifyItem>& item) = 0;
    virtual void LoadItems(const QList<Ref<INotifyItem>>& items) = 0; // newest first
};

} // namespace kv
