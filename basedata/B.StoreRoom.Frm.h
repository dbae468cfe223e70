// The editing frame of a store room.
#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace kv {

class TFrmStoreRoom : public QWidget {
public:
    explicit TFrmStoreRoom(QWidget* Parent = nullptr);

    QLineEdit* ESerialCode;     // "库房编号"
    QLineEdit* EStoreRoomName;  // "库房名称"
    QLineEdit* ESpokesman_Name; // "联系人"
    QLineEdit* EAddress;        // "地址"
    QLineEdit* EMailCode;       // "邮编" (the ZIP column)
    QLineEdit* EPhone;          // "电话"
    QLineEdit* EFax;            // "传真"
    QLineEdit* EEmail;          // "邮件"
    QPlainTextEdit* EComments;  // "备注"
};

} // namespace kv
