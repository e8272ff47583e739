// The ports by which a part reaches the parts above it in the order of
// app/: records < exchange < forms and views < objects < editors. Each is
// filled here, in one place, from the functions of the parts above.
#include "editors/editors.h"
#include "exchange/exchange.h"
#include "exchange/exchangeport.h"
#include "formview/formview.h"
#include "formview/formviewport.h"
#include "objects/objects.h"
#include "objects/objectsport.h"
#include "records/recordsport.h"
#include "shell/ports.h"

namespace qx::shell {

namespace {

// Each port starts value-initialised, so any member not set here stays empty. The records port
// reaches forms and views for record display and for form and index events. It reaches the editors
// for a record's object store, the OLE store-copy calls, and the exchange part for query buffers
// and SQL.
qx::records::FileUsersPort make_records_port() {
    namespace fv = qx::formview;
    namespace ed = qx::editors;
    namespace ex = qx::exchange;
    qx::records::FileUsersPort p{};
    p.show_record = fv::show_current_record;
    p.show_picture = fv::show_picture;
    p.move_and_show = fv::move_record_refresh;
    p.forget_view_state = fv::file_closing;
    p.field_selection_switched = fv::field_selection_switched;
    p.close_form = fv::close_form;
    p.close_report_form = fv::close_report_form;
    p.index_dropped = fv::form_index_dropped;
    p.index_rebuilt = fv::form_index_rebuilt;
    p.open_store = ed::objects_open_file;
    p.save_record_objects = ed::objects_save_record;
    p.close_record_objects = ed::objects_close_record;
    p.delete_object = ed::objects_delete;
    p.record_written = ed::objects_record_written;
    p.forget_deletions = ed::objects_forget_file;
    p.free_store = ed::objects_free_store;
    p.external_field_changing = OLEFIELDCHANGE;
    p.open_store_copy = OLESTORECOPYOPEN;
    p.copy_object = OLESTORECOPY;
    p.close_store_copy = OLESTORECOPYCLOSE;
    p.release_query_buffers = ex::release_query_buffers;
    p.check_qbe_use = ex::qbe_file_closing;
    p.connect_sql = ex::sql_connect;
    return p;
}

// report_open reads the open flag of the form part's report output at each call, not when the port
// is built.
qx::exchange::ExchangePort make_exchange_port() {
    namespace fv = qx::formview;
    qx::exchange::ExchangePort p{};
    p.show_record = fv::show_current_record;
    p.count_form_change = fv::bump_form_changes;
    p.mark_form_refresh = fv::mark_form_refresh;
    p.print_labels = PRINTRECORDSACROSS;
    p.read_row_clause = fv::read_row_clause;
    p.update_form_row = fv::update_form_row;
    p.update_form_list = fv::update_form_list;
    p.report_bound = fv::report_bound;
    p.report_open = []() -> bool { return fv::report_output().open; };
    p.open_report = OPENREPORTOUTPUT;
    p.close_report = CLOSEREPORTOUTPUT;
    p.close_report_window = fv::close_report_output;
    p.bind_report_columns = BINDREPORTCOLUMNS;
    p.bind_report_files = BINDREPORTFILES;
    p.select_report_band = SELECTREPORTBAND;
    p.output_band = OUTPUTBAND;
    p.end_report_page = OUTPUTREPORTPAGE;
    p.report_page_heading = fv::report_page_heading;
    p.add_converter = qx::objects::OBADDCONVERTER;
    p.remove_converters = qx::objects::remove_converters;
    p.show_external_field = qx::editors::show_external_field;
    return p;
}

// Forms and views reach the objects part for references and form objects, and the editors for
// programs, text files, pictures and external objects.
qx::formview::FormviewPort make_formview_port() {
    namespace ed = qx::editors;
    namespace ob = qx::objects;
    qx::formview::FormviewPort p{};
    p.take_reference = ob::core::OBREFTAKE;
    p.drop_reference = ob::core::OBREFDROP;
    p.check_reference = ob::core::OBREFCHECK;
    p.count_change = ob::core::OBREFBUMP;
    p.object_of_form = ob::form_object;
    p.name_object = ob::core::OBSETNAME;
    // Makes an unnamed form. The object OBNEWFORM hands back through made is dropped, and only the
    // call's result is returned.
    p.new_form = [](uint16_t in_window) {
        OBJECT* made = nullptr;
        return ob::forms::OBNEWFORM("", in_window, &made);
    };
    p.object_notify = ob::form_notify_proc();
    p.object_host_data = ob::form_host_data_proc();
    p.raise_form_event = ob::raise_form_event;
    p.raise_click = ob::raise_bound_click;
    p.form_has_focus = ob::form_has_focus;
    p.form_loop_running = ob::forms::form_loop_running;
    p.editor_open = [] { return ed::editor_window() != 0; };
    p.show_in_editor = [](PROGRAMRECORD* program) { ed::show_in_editor(program); };
    p.read_program = [](PROGRAMRECORD* program, const char* path) {
        return PRGREADFILE(program, path, 0, 0, 0);
    };
    // name_out must point to a string. It receives the name the editor ended with, and the result
    // says whether the text was saved.
    p.edit_text_file = [](const char* name, const qxplat::RECT& area, bool at_least, std::string* name_out) {
        const ed::TextWindowEdit done = ed::edit_text_file_at(name, area, at_least);
        *name_out = done.name;
        return done.saved;
    };
    // Printing adds IMG_PRINT and IMG_PRINTMODE to IMG_FORM. The kind IMGLOADFILE reports is
    // discarded.
    p.load_picture = [](FILEOBJECT* file, const char* spec, void* data_object, const qxplat::RECT* target,
                        bool printing) {
        uint16_t kind = 0;
        const uint16_t request =
            printing ? uint16_t(IMG_FORM | IMG_PRINT | IMG_PRINTMODE) : uint16_t(IMG_FORM);
        return IMGLOADFILE(file, spec, data_object, nullptr, target, request, &kind);
    };
    p.owner_draw = OWNERDRAW;
    p.free_image = IMGFREEHANDLE;
    p.display_resolution = ed::display_resolution;
    p.show_window_picture = ed::show_window_picture;
    p.shown_external_field = ed::shown_external_field;
    p.step_external = STEPEXTERNAL;
    p.object_verb = ed::object_verb;
    // The untyped object is taken to be an OLEOBJRECORD, as in check_links below.
    p.release_object = [](void* object, uint16_t force) {
        OLERELEASEOBJECT(static_cast<OLEOBJRECORD*>(object), force);
    };
    p.check_links = [](void* object) { return OLECHECKLINKS(static_cast<OLEOBJRECORD*>(object)); };
    p.update_open_objects = OLEUPDATEOPENOBJECTS;
    p.object_menu_command = ed::object_menu_command;
    p.store_info = ed::objects_store_info;
    return p;
}

qx::objects::ObjectsPort make_objects_port() {
    qx::objects::ObjectsPort p{};
    p.complete_path = MAKEFULLPATH;
    // The program is saved under its own name, and PRGSAVEFILE's result is not passed on.
    p.save_program = [](PROGRAMRECORD* program) { PRGSAVEFILE(program, 0, PSK_OWNNAME, 0); };
    p.reset_programs = PRGRESETRUN;
    // Read from the editors' print options at each call.
    p.minimize_while_printing = [] { return qx::editors::print_options().minimize; };
    return p;
}

}  // namespace

// Fills each part's g_above once. Each port is built whole before it is assigned, and the
// functions it names must be ready before any part calls up through it.
void install_part_ports() {
    qx::records::g_above = make_records_port();
    qx::exchange::g_above = make_exchange_port();
    qx::formview::g_above = make_formview_port();
    qx::objects::g_above = make_objects_port();
}

}  // namespace qx::shell
