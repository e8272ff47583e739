// Files and links: the get-info questions, the link check, the file table
// and the clean-up of links whose files are no longer used.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

// One link to feed to SETLINKS. The tests use 0 as block1 for CUST, which is bound outside any
// block.
struct LinkSpec {
    const char* file1;
    uint16_t block1;
    const char* file2;
    uint16_t block2;
};

class Links : public FormTest {
protected:
    // Mode 2 of DATAFILE sets the object's file, where get_info uses mode 1 to read it.
    DATAOBJECT* bound(int16_t x, int16_t y, const char* file) {
        DATAOBJECT* d = add_data(x, y, 500, 200, "Field");
        char buf[40];
        strcpy(buf, file);
        EXPECT_EQ(DATAFILE(form, d, buf, 2), 0);
        return d;
    }
    // SETLINKS calls proc until it returns nonzero and passes that value back. The feed answers 18
    // once it runs out, so 18 is the expected result even on success. An empty list answers 18 at
    // once and leaves no links. feed is a local, used only for the duration of the call.
    void set_links(DETAILBLOCK* b, std::vector<LinkSpec> links) {
        struct Feed {
            std::vector<LinkSpec> links;
            size_t next = 0;
        } feed{std::move(links)};
        auto proc = [](FILELINK* l, void* host) -> uint16_t {
            auto* f = static_cast<Feed*>(host);
            if (f->next >= f->links.size()) return 18;
            const LinkSpec& s = f->links[f->next++];
            strcpy(l->field1, "Id");
            strcpy(l->file1, s.file1);
            l->block1 = s.block1;
            strcpy(l->field2, "Ref");
            strcpy(l->file2, s.file2);
            l->block2 = s.block2;
            return 0;
        };
        EXPECT_EQ(SETLINKS(form, b, proc, &feed), 18);
    }
    DETAILBLOCK* block_with(DATAOBJECT* m) {
        DETAILBLOCK* b = nullptr;
        EXPECT_EQ(CREATEDB(ctx, page, &b, nullptr), 0);
        EXPECT_EQ(ADDDBOBJ(ctx, b, m), 0);
        return b;
    }
};

TEST_F(Links, OneMainFileOneBlockOneLink) {
    bound(100, 100, "CUST");
    DETAILBLOCK* b = block_with(bound(100, 1000, "ORDERS"));
    set_links(nullptr, {{"CUST", 0, "ORDERS", b->number}});
    uintptr_t v = 99;
    host.queries.clear();
    // The form-level check asks the host queries 4 and 7 and reports 0 in v. With the links
    // removed it fails with 1001.
    EXPECT_EQ(GETFORMINFO(form, nullptr, 3, &v), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_NE(std::count(host.queries.begin(), host.queries.end(), 4), 0);
    EXPECT_NE(std::count(host.queries.begin(), host.queries.end(), 7), 0);
    GETFORMINFO(form, nullptr, 9, &v);
    EXPECT_EQ(v, 2u);  // one file outside blocks, one top-level block
    GETFORMINFO(form, nullptr, 10, &v);
    EXPECT_EQ(v, 1u);
    set_links(nullptr, {});
    EXPECT_EQ(GETFORMINFO(form, nullptr, 3, &v), 1001);
    EXPECT_EQ(v, 0u);
}

TEST_F(Links, StaleLinksGoOnlyWithTheEnvironmentBit) {
    for (uint16_t env : {uint16_t(0), uint16_t(FENV_AUTOLINKS)}) {
        SCOPED_TRACE(env);
        FORMENV(form, &env, 2);
        DATAOBJECT* cust = bound(100, 100, "CUST");
        DETAILBLOCK* b = block_with(bound(100, 1000, "ORDERS"));
        DATAOBJECT* notes = bound(700, 1000, "NOTES");
        ASSERT_EQ(ADDDBOBJ(ctx, b, notes), 0);
        set_links(nullptr, {{"CUST", 0, "ORDERS", b->number}, {"ORDERS", b->number, "NOTES", b->number},
                            {"CUST", 0, "NOTES", b->number}});
        ASSERT_EQ(form->links.count, 3u);
        EXPECT_EQ(DROPOBJECT(ctx, cust), 0);
        LISTHEAD* links = nullptr;
        GETFORMLINKS(form, &links);
        // With FENV_AUTOLINKS set, dropping the CUST field removes all three links, including
        // ORDERS to NOTES. Without it all three stay.
        EXPECT_EQ(links->count, env ? 0u : 3u);
        // Clears the form so that the second pass starts with no objects or links.
        CLEARFORM(ctx, form);
    }
}

TEST_F(Links, SortFieldOfAForeignFileIsCleared) {
    uint16_t env = FENV_AUTOLINKS;
    FORMENV(form, &env, 2);
    DETAILBLOCK* b = block_with(bound(100, 1000, "ORDERS"));
    SETDBFLAGS(ctx, b, 0x2000);
    SETDBSORT(b, "Date.ORDERS", 0);
    LISTHEAD* l;
    // Fetching the links applies the clean-up: the sort on ORDERS, the block's own file, survives,
    // while a sort on OTHER is emptied and flag 0x1000 is set.
    GETFORMLINKS(form, &l);
    char buf[64];
    GETDBSORT(b, buf, sizeof buf);
    EXPECT_STREQ(buf, "Date.ORDERS");
    SETDBSORT(b, "Date.OTHER", 0);
    GETFORMLINKS(form, &l);
    GETDBSORT(b, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    uint32_t flags;
    GETDBFLAGS(b, &flags);
    EXPECT_TRUE(flags & 0x1000);
}

TEST_F(Links, FileTableFromTheHost) {
    bound(100, 100, "CUST");
    bound(100, 400, "ORDERS");
    // "CUST" and "cust" make one table entry, reported as "CUST" with the full name and flags from
    // the host's entry.
    bound(100, 700, "cust");
    auto skip_all = [](const char*, char*, uint16_t*, uint16_t, void*) -> uint16_t { return 15; };
    // A callback that answers 15 for every file leaves the table empty and the call still
    // succeeds.
    EXPECT_EQ(SETFORMFILES(form, skip_all, nullptr), 0);
    EXPECT_EQ(form->files.count, 0u);
    host.open_files["cust"] = {"C:\\DATA\\CUST.QXF", 0x42};
    EXPECT_EQ(SETFORMFILES(form, &Host::set_file, nullptr), 0);
    ASSERT_EQ(form->files.count, 1u);
    struct Seen {
        std::string name, dir;
        uint16_t flags;
    } seen{};
    auto proc = [](const char* name, const char* dir, uint16_t flags, void* host) -> uint16_t {
        *static_cast<Seen*>(host) = {name, dir, flags};
        return 0;
    };
    PROCESSFILES(form, proc, &seen);
    EXPECT_EQ(seen.name, "CUST");
    EXPECT_EQ(seen.dir, "C:\\DATA\\CUST.QXF");
    EXPECT_EQ(seen.flags, 0x42);
    host.open_files["ORDERS"] = {std::string(70, 'x'), 0};
    // The 70-character full name does not fit the buffer, so set_file's 14 is passed back.
    EXPECT_EQ(SETFORMFILES(form, &Host::set_file, nullptr), 14);
}

TEST_F(Links, LinkListsCopiedOutAndIn) {
    DETAILBLOCK* b = block_with(bound(100, 1000, "ORDERS"));
    LISTHEAD* out = nullptr;
    // GETOBJLINKS copies the block's links into a new list on the given heap, which the caller
    // frees. With no links it still gives an empty list, not null.
    ASSERT_EQ(GETOBJLINKS(b, &out, heap), 0);
    EXPECT_EQ(out->count, 0u);
    LISTFREE(out);
    set_links(b, {{"CUST", 0, "ORDERS", b->number}});
    ASSERT_NE(b->links, nullptr);
    ASSERT_EQ(GETOBJLINKS(b, &out, heap), 0);
    EXPECT_EQ(out->count, 1u);
    // Copying the list onto the form stores nodes of type FT_LINK. Passing a page instead gives
    // 246.
    EXPECT_EQ(SETOBJLINKS(form, form, out), 0);
    EXPECT_EQ(form->links.count, 1u);
    EXPECT_EQ(reinterpret_cast<FILELINK*>(form->links.first)->type, FT_LINK);
    LISTFREE(out);
    set_links(b, {});
    EXPECT_EQ(b->links, nullptr);
    EXPECT_EQ(SETOBJLINKS(form, page, nullptr), 246);
}

TEST_F(Links, LinkFilesNamesTheLevelAndItsBlocks) {
    bound(100, 100, "CUST");
    DETAILBLOCK* b = nullptr;
    CREATEDB(ctx, page, &b, "Orders");
    auto collect = [](const char* name, uint16_t tag, uint16_t, uint16_t) -> uint16_t {
        Host::current()->notices.push_back({nullptr, name, 99, tag});
        return 0;
    };
    host.notices.clear();
    // The callback is given the files of the level first, CUST with tag 0, then each block by name
    // with its number as the tag. collect reuses the host's notice vector, with op 99, to record
    // them.
    EXPECT_EQ(LINKFILES(form, nullptr, collect, 0, 0), 0);
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.notices[0].name, "CUST");
    EXPECT_EQ(host.notices[0].type, 0);
    EXPECT_EQ(host.notices[1].name, "Orders");
    EXPECT_EQ(host.notices[1].type, b->number);
}

}  // namespace
