// The product's program object TKvProgam and its image-list manager: the product's constants,
// its account-book driver, its element icons and its account-book file extension. Everything
// else the program offers is inherited from the foundation's program object.
#pragma once

#include "core/Velm.Prog.h"

#include <memory>

namespace kv {

// Maps an element's type and kind to an icon of the product's icon strip "KVVICOS".
class TKvImageListManager : public TImageListManager {
public:
    using TImageListManager::TImageListManager;
    int GetImageIndex(IInterface* Element) override;

protected:
    // 16 x 16 icons from the strip "KVVICOS" of the resource library, white as transparent.
    std::unique_ptr<TImageList> CreateImageList() override;
};

class TKvProgam : public TVelmoraProgam {
public:
    TKvProgam();
    ~TKvProgam() override;

    // The one manager, made on the first call; it lives as long as the program object.
    Ref<IImageListManager> Get_ImageListManager() override;
    // True for names ending in ".kv", compared without regard to case.
    bool IsMyFileExt(const QString& FileName) override;
    // A "JET4:" address opens its account-book file, without login; any other address, a
    // missing file and a file that is no account book of this program answer false.
    bool UNCToDataConn(const QString& UNC, IProgressTaskCallback* PtaskCB, Ref<ISqlDataConn>& Conn) override;
    // "velms:<path>" clicked in a notice opens what the path names in the open account book in
    // the main window; "velms:update" as the program does.
    void ExecuteCommandURL(const QString& Link) override;

protected:
    void InitProgConst(TProgConst& ProgDetail) override;
    // The product's driver, from the driver slot; null while the slot is empty.
    Ref<IUncDriver> CreateUncDriver() override;
    // The open book's GUID from the information element it was opened with.
    TGUID ActiveAccountBookIID() override;

private:
    std::unique_ptr<TKvImageListManager> FImageListManager;
};

// Makes the product's program object, with the product's driver and account book, the
// account-book shortcuts and the idle jobs of a login registered, and keeps it as the
// process-wide program; the release gives the reference up at the end of the run.
void InitKvProgram();
void ReleaseKvProgram();

} // namespace kv
