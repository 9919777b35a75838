/*
 * Builds and runs the two modal dialogs that ask for open and export settings. Each fills its
 * widgets from the caller's values and copies them back only after an OK, so a cancel leaves those
 * values as they were. The widgets are read before the dialog is destroyed, because they go with
 * it.
 */
#include "plugins/gimp/ct_dialogs.h"

#include <libgimp/gimpui.h>

#include "plugins/gimp/ct_feedback.h"

gboolean AskCtOpenSettings(gboolean* pbSeparations) {
  gimp_ui_init("file-ct", FALSE);
  GtkWidget* pDialog = gimp_dialog_new("Open Scitex CT", "file-ct", NULL, 0, gimp_standard_help_func, "file-ct-load",
                                       "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_OK, NULL);
  GtkWidget* pBox = gtk_vbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(pBox), 12);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(pDialog))), pBox, TRUE, TRUE, 0);
  GtkWidget* pRgb = gtk_radio_button_new_with_mnemonic(NULL, "As an _RGB image (the inks combined)");
  GtkWidget* pInks = gtk_radio_button_new_with_mnemonic_from_widget(
      GTK_RADIO_BUTTON(pRgb), "As its _separations: a layer per ink, written back on export");
  /* The two buttons form one group, so activating one clears the other and reading pInks alone
     gives the answer. */
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(*pbSeparations ? pInks : pRgb), TRUE);
  gtk_box_pack_start(GTK_BOX(pBox), pRgb, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(pBox), pInks, FALSE, FALSE, 0);
  gtk_widget_show_all(pDialog);
  const gboolean bOk = gimp_dialog_run(GIMP_DIALOG(pDialog)) == GTK_RESPONSE_OK;
  if (bOk) *pbSeparations = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(pInks));
  gtk_widget_destroy(pDialog);
  return bOk;
}

gboolean AskCtExportSettings(gboolean bSeparationsImage, gchar** ppszName, CTEXPORTSETTINGS* pSettings) {
  gimp_ui_init("file-ct", FALSE);
  GtkWidget* pDialog = gimp_export_dialog_new("Scitex CT", "file-ct", "file-ct-save");
  GtkWidget* pTable = gtk_table_new(4, 2, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(pTable), 6);
  gtk_table_set_col_spacings(GTK_TABLE(pTable), 6);
  gtk_container_set_border_width(GTK_CONTAINER(pTable), 12);
  gtk_box_pack_start(GTK_BOX(gimp_export_dialog_get_content_area(pDialog)), pTable, TRUE, TRUE, 0);

  GtkWidget* pName = gtk_entry_new();
  /* GTK counts characters here, not bytes, so DescribeExport measures the name again before it is
     written. */
  gtk_entry_set_max_length(GTK_ENTRY(pName), CTHOST_NAME_SIZE);
  gtk_entry_set_text(GTK_ENTRY(pName), *ppszName != NULL ? *ppszName : "");
  gimp_table_attach_aligned(GTK_TABLE(pTable), 0, 0, "_Name in the header:", 0.0, 0.5, pName, 1, FALSE);
  GtkWidget* pX = gtk_spin_button_new_with_range(GIMP_MIN_RESOLUTION, GIMP_MAX_RESOLUTION, 1.0);
  /* With a step of 1.0 the button would show no decimals; three let a value such as 304.8 be shown
     and typed. */
  gtk_spin_button_set_digits(GTK_SPIN_BUTTON(pX), 3);
  /* GTK clamps the value to the range, so the caller has to pass a real resolution, not the 0 that
     stands for the image's own. */
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(pX), pSettings->dXPerInch);
  gimp_table_attach_aligned(GTK_TABLE(pTable), 0, 1, "_X resolution (pixels per inch):", 0.0, 0.5, pX, 1, FALSE);
  GtkWidget* pY = gtk_spin_button_new_with_range(GIMP_MIN_RESOLUTION, GIMP_MAX_RESOLUTION, 1.0);
  gtk_spin_button_set_digits(GTK_SPIN_BUTTON(pY), 3);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(pY), pSettings->dYPerInch);
  gimp_table_attach_aligned(GTK_TABLE(pTable), 0, 2, "_Y resolution (pixels per inch):", 0.0, 0.5, pY, 1, FALSE);
  GtkWidget* pInks = gtk_check_button_new_with_mnemonic("Write the _inks back (the layers as separations)");
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(pInks), pSettings->bWriteInks);
  /* A greyed box keeps its state, so for other images bWriteInks comes back as it was passed in. */
  gtk_widget_set_sensitive(pInks, bSeparationsImage);
  gtk_table_attach(GTK_TABLE(pTable), pInks, 0, 2, 3, 4, GTK_FILL, GTK_FILL, 0, 0);

  gtk_widget_show_all(pDialog);
  const gboolean bOk = gimp_dialog_run(GIMP_DIALOG(pDialog)) == GTK_RESPONSE_OK;
  if (bOk) {
    /* The old name must be null or from GLib's allocator. The entry owns its text, hence the copy;
       pSettings->pszName is not updated here. */
    g_free(*ppszName);
    *ppszName = g_strdup(gtk_entry_get_text(GTK_ENTRY(pName)));
    pSettings->dXPerInch = gtk_spin_button_get_value(GTK_SPIN_BUTTON(pX));
    pSettings->dYPerInch = gtk_spin_button_get_value(GTK_SPIN_BUTTON(pY));
    pSettings->bWriteInks = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(pInks));
  }
  gtk_widget_destroy(pDialog);
  return bOk;
}
