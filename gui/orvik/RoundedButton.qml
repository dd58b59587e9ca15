import QtQuick 2.15
import "." as Kit

Kit.PrimaryButton {
    radius: height / 2
}
