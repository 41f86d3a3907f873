// The Mapsforge AWT graphics with a canvas that also records the texts drawn
// on it, so that a test learns which labels the renderer placed on a tile.
// (In the AWT package: its canvas class is not public.)
package org.mapsforge.map.awt.graphics;

import java.util.ArrayList;
import java.util.List;

import org.mapsforge.core.graphics.Canvas;
import org.mapsforge.core.graphics.Paint;

public class TextRecordingFactory extends AwtGraphicFactory {
    // "x y text" for every text drawn on canvases made since the last take().
    private final List<String> texts = new ArrayList<>();

    public synchronized List<String> take() {
        List<String> out = new ArrayList<>(texts);
        texts.clear();
        return out;
    }

    private synchronized void record(String line) {
        if (!texts.contains(line)) {
            texts.add(line);
        }
    }

    @Override
    public Canvas createCanvas() {
        return new AwtCanvas() {
            @Override
            public void drawText(String text, int x, int y, Paint paint) {
                record(x + " " + y + " " + text);
                super.drawText(text, x, y, paint);
            }
        };
    }
}
