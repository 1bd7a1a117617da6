/*
 * Maps a contact branch from server data, its nested contacts included, and binds its scalar
 * fields to a table keyed by branchId. The contact list is decoded through KLContactItem's own
 * mapping and is left out of the table binding.
 */
#include "KLContactListBranchItem.h"

const fnd::JsonMapping<KLContactListBranchItem>& KLContactListBranchItem::jsonMapping() {
    using B = KLContactListBranchItem;
    static const fnd::JsonMapping<B> mapping = [] {
        fnd::JsonMapping<B> m;
        m.i32("branchId", &B::branchId_, {"sg_id"});
        m.optText("branchName", &B::branchName_, {"gname"});
        m.i32("sort", &B::sort_, {"sort"});
        m.boolean("isSelected", &B::isSelected_);
        // Each element is decoded with the contact mapping, so nicknames read this way also fill
        // their search keys.
        m.array("contactList", &B::contactList_, &KLContactItem::jsonMapping);
        return m;
    }();
    return mapping;
}

const store::Binding<KLContactListBranchItem>& KLContactListBranchItem::tableBinding() {
    using B = KLContactListBranchItem;
    static const store::Binding<B>* binding = [] {
        auto* b = new store::Binding<B>();
        // isSelected is a bool kept in an int32 column; contactList has no column.
        b->int32("branchId", &B::branchId, &B::setBranchId)
            .text("branchName", &B::branchName, &B::setBranchName)
            .int32("sort", &B::sort, &B::setSort)
            .int32("isSelected", &B::isSelected, &B::setIsSelected)
            .primaryKey("branchId");
        return b;
    }();
    return *binding;
}

STORE_DEFINE_COLUMN(KLContactListBranchItem, branchId)
STORE_DEFINE_COLUMN(KLContactListBranchItem, branchName)
STORE_DEFINE_COLUMN(KLContactListBranchItem, sort)
STORE_DEFINE_COLUMN(KLContactListBranchItem, isSelected)
STORE_DEFINE_COLUMN_LOOKUPS(KLContactListBranchItem)
